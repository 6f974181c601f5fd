/*
 * Numbers the three humanizer types from 1 and maps each number to its name and back.
 */
#pragma once

#include <map>
#include <string>

namespace HumanizingTypes
{
enum Names
{
    Drums = 1,
    Bass = 2,
    Pad = 3
};

inline const std::map<int, std::string> namesFromIndexes{{1, "Drums"}, {2, "Bass"}, {3, "Pad"}};
inline const std::map<std::string, int> indexesForName{{"Drums", 1}, {"Bass", 2}, {"Pad", 3}};
} // namespace HumanizingTypes
