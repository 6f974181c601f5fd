#include "editor/PluginEditor.h"
#include "helpers/MessagePump.h"
#include "helpers/PerformanceFile.h"
#include "helpers/Render.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <thread>

using audio_plugin::AudioPluginAudioProcessor;
using audio_plugin::AudioPluginAudioProcessorEditor;

namespace
{
struct EditorFixture : ::testing::Test
{
    void TearDown() override
    {
        if (editor != nullptr)
        {
            processor.editorBeingDeleted(editor.get());
            editor.reset();
        }
    }

    AudioPluginAudioProcessorEditor& open()
    {
        editor.reset(static_cast<AudioPluginAudioProcessorEditor*>(processor.createEditor()));
        return *editor;
    }

    AudioPluginAudioProcessor processor;
    std::unique_ptr<AudioPluginAudioProcessorEditor> editor;
};
} // namespace

TEST_F(EditorFixture, LayoutMatchesTheBoundsTable)
{
    auto& e = open();
    auto& layout = e.getMainLayout();
    EXPECT_EQ(e.getBounds(), juce::Rectangle<int>(0, 0, 400, 384));
    EXPECT_EQ(layout.getBounds(), juce::Rectangle<int>(0, 0, 400, 384));

    const std::pair<juce::Component*, juce::Rectangle<int>> table[] = {
        {&layout.getPanelBackground(), {0, 0, 400, 384}},
        {&layout.getTypeSelector(), {0, 16, 400, 75}},
        {&layout.getIntensityKnob(), {50, 147, 100, 100}},
        {&layout.getTimingKnob(), {150, 147, 100, 100}},
        {&layout.getRandomnessKnob(), {250, 147, 100, 100}},
        {&layout.getGrooveDisplay(), {0, 107, 400, 40}},
        {&layout.getDragArea(), {0, 279, 400, 75}},
    };
    for (const auto& [child, bounds] : table)
        EXPECT_EQ(child->getBounds(), bounds) << child->getBounds().toString();

    // z-order: panel at the back, drag area at the front
    EXPECT_EQ(layout.getIndexOfChildComponent(&layout.getPanelBackground()), 0);
    EXPECT_EQ(layout.getIndexOfChildComponent(&layout.getDragArea()), 6);
    bool self = true, children = true;
    layout.getPanelBackground().getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
    // a click on the faceplate's empty area lands on the main layout
    EXPECT_EQ(layout.getComponentAt(10, 120), &layout);

    auto& selector = layout.getTypeSelector();
    const juce::Rectangle<int> buttons[] = {{87, 8, 75, 59}, {162, 8, 75, 59}, {237, 8, 75, 59}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(selector.getButton(i).getBounds(), buttons[i]);
    EXPECT_EQ(selector.getButton(0).getButtonText(), "DRUMS");
    EXPECT_EQ(selector.getButton(2).getButtonText(), "PAD");

    auto& knob = layout.getTimingKnob();
    EXPECT_EQ(knob.getKnob().getBounds(), juce::Rectangle<int>(0, 0, 100, 80));
    EXPECT_EQ(knob.getCaption().getBounds(), juce::Rectangle<int>(0, 80, 100, 20));
    EXPECT_EQ(knob.getCaption().getText(), "TIMING");
}

TEST_F(EditorFixture, ResizingSnapsBack)
{
    auto& e = open();
    for (const auto size : {juce::Point<int>{800, 600}, {10, 10}, {400, 100}})
    {
        e.setSize(size.x, size.y);
        EXPECT_EQ(e.getWidth(), 400);
        EXPECT_EQ(e.getHeight(), 384);
        EXPECT_EQ(e.getMainLayout().getBounds(), juce::Rectangle<int>(0, 0, 400, 384));
    }
    EXPECT_FALSE(e.isResizable());
}

TEST_F(EditorFixture, FaceplateScrewsAndVents)
{
    auto& e = open();
    const auto image = render(e.getMainLayout().getPanelBackground());
    const auto panel = image.getPixelAt(30, 60);
    // screw heads: bright metal at the centres of their boxes, 8 px from every edge
    for (const auto p : {juce::Point<int>{10, 10}, {386, 10}, {10, 370}, {386, 370}})
        EXPECT_GT(image.getPixelAt(p.x, p.y).getBrightness(), panel.getBrightness() + 0.15f)
            << p.toString();
    // the screw's cross slot is dark
    EXPECT_LT(image.getPixelAt(12, 12).getBrightness(), panel.getBrightness());
    // vent rows at 30 % of the height (115.2, 123.2, 131.2), both sides
    for (const int x : {30, 370})
    {
        EXPECT_LT(image.getPixelAt(x, 118).getBrightness(),
                  image.getPixelAt(x, 108).getBrightness() - 0.02f);
        EXPECT_LT(image.getPixelAt(x, 126).getBrightness(),
                  image.getPixelAt(x, 108).getBrightness() - 0.02f);
    }
}

TEST_F(EditorFixture, DragAreaShowsWhetherATakeExists)
{
    auto& e = open();
    auto& drag = e.getMainLayout().getDragArea();
    auto image = render(drag);
    EXPECT_EQ(image.getPixelAt(10, 30), ConsoleLookAndFeel::ConsoleColours::dragAreaBackground);
    EXPECT_FALSE(isOrange(image.getPixelAt(384, 12)));

    processor.getState().notes = {NoteInfo{0.0, 60, 1.0, 100, 1.0}};
    drag.onStateChange();
    image = render(drag);
    EXPECT_TRUE(isBluish(image.getPixelAt(10, 30))) << image.getPixelAt(10, 30).toString();
    EXPECT_TRUE(isOrange(image.getPixelAt(384, 12))) << image.getPixelAt(384, 12).toString();
}

TEST_F(EditorFixture, NarrowOrLowDragAreaDrawsNoTexture)
{
    DragMidiComponent drag(processor.getState());
    for (const auto size : {juce::Point<int>{32, 75}, {400, 16}, {0, 0}})
    {
        drag.setSize(size.x, size.y);
        render(drag); // must not assert on empty or negative areas
    }
    EXPECT_TRUE(processor.getState().observers.size() == 1);
}

TEST_F(EditorFixture, KnobPointerFollowsTheValue)
{
    auto& e = open();
    auto& component = e.getMainLayout().getIntensityKnob();
    auto* parameter = processor.getState().apvts.getParameter("intensity");

    const auto pointerCentre = [&](float normalised)
    {
        parameter->setValueNotifyingHost(normalised);
        pumpPostedMessages();
        const auto image = render(component);
        juce::Point<float> sum;
        int count = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x)
                if (isOrange(image.getPixelAt(x, y)))
                {
                    sum += juce::Point<float>((float)x, (float)y);
                    ++count;
                }
        EXPECT_GT(count, 10);
        return sum / (float)juce::jmax(1, count);
    };
    // knob centre (50, 40), pointer at 0.75 x radius 32.3 from it
    const auto start = pointerCentre(0.0f), middle = pointerCentre(0.5f), end = pointerCentre(1.0f);
    EXPECT_LT(start.x, 40.0f);
    EXPECT_GT(start.y, 45.0f);
    EXPECT_NEAR(middle.x, 50.0f, 1.5f);
    EXPECT_LT(middle.y, 20.0f);
    EXPECT_GT(end.x, 60.0f);
    EXPECT_GT(end.y, 45.0f);
}

TEST_F(EditorFixture, TypeButtonsAlwaysShowTheParameter)
{
    auto& e = open();
    auto& selector = e.getMainLayout().getTypeSelector();
    const auto toggles = [&]
    {
        render(selector);
        return std::vector<bool>{selector.getButton(0).getToggleState(),
                                 selector.getButton(1).getToggleState(),
                                 selector.getButton(2).getToggleState()};
    };
    EXPECT_EQ(toggles(), (std::vector<bool>{true, false, false}));

    // a click on PAD selects Pad, and after the repaint only PAD is on
    selector.getButton(2).triggerClick();
    ASSERT_TRUE(pumpPostedMessages());
    EXPECT_EQ(processor.getState().getSelectedHumanizerType(), 3);
    EXPECT_EQ(toggles(), (std::vector<bool>{false, false, true}));

    // clicking the selected one keeps it selected
    selector.getButton(2).triggerClick();
    ASSERT_TRUE(pumpPostedMessages());
    EXPECT_EQ(processor.getState().getSelectedHumanizerType(), 3);
    EXPECT_EQ(toggles(), (std::vector<bool>{false, false, true}));

    // a change from the host shows at the next paint
    processor.getState().apvts.getParameter("type")->setValueNotifyingHost(0.5f);
    EXPECT_EQ(toggles(), (std::vector<bool>{false, true, false}));

    // the toggled-on button is drawn as a blue plate, the others grey
    const auto image = render(selector);
    EXPECT_TRUE(isBluish(image.getPixelAt(162 + 10, 8 + 30)));
    EXPECT_FALSE(isBluish(image.getPixelAt(87 + 10, 8 + 30)));

    // and, without one, while the host's automation plays it from the audio
    // thread: the open window follows by itself
    std::thread([&]
                { processor.getState().apvts.getParameter("type")->setValueNotifyingHost(0.0f); })
        .join();
    EXPECT_TRUE(pumpUntil([&] { return selector.getButton(0).getToggleState(); }, 2000));
    EXPECT_FALSE(selector.getButton(1).getToggleState());
}

TEST_F(EditorFixture, KnobsAndParametersFollowEachOther)
{
    auto& e = open();
    auto& layout = e.getMainLayout();
    struct Case
    {
        const char* id;
        juce::Slider& knob;
        double initial;
    };
    const Case cases[] = {{"intensity", layout.getIntensityKnob().getKnob(), 1.8},
                          {"timing", layout.getTimingKnob().getKnob(), 0.9},
                          {"randomness", layout.getRandomnessKnob().getKnob(), 0.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        auto* parameter = processor.getState().apvts.getParameter(c.id);
        EXPECT_NEAR(c.knob.getValue(), c.initial, 1e-6);

        c.knob.setValue(2.5, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ(parameter->convertFrom0to1(parameter->getValue()), 2.5f);

        // the host sets it, then its automation plays it from the audio thread
        parameter->setValueNotifyingHost(parameter->convertTo0to1(4.2f));
        ASSERT_TRUE(pumpPostedMessages());
        EXPECT_NEAR(c.knob.getValue(), 4.2, 1e-6);
        std::thread([&] { parameter->setValueNotifyingHost(parameter->convertTo0to1(3.1f)); })
            .join();
        EXPECT_TRUE(pumpUntil([&] { return std::abs(c.knob.getValue() - 3.1) < 1e-6; }, 2000));
    }
}

TEST(EditorLifecycle, OpeningAndClosingLeavesNoObserverAndLogsEachTime)
{
    AudioPluginAudioProcessor processor;
    const auto log = CustomLogger::getDefaultLogFile();
    const auto before = log.loadFileAsString().length();
    for (int i = 0; i < 5; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        // The drag strip and the groove display.
        EXPECT_EQ(processor.getState().observers.size(), 2u);
        processor.editorBeingDeleted(editor.get());
        editor.reset();
        EXPECT_TRUE(processor.getState().observers.empty());
    }
    const auto text = log.loadFileAsString().substring(before);
    const auto lines = juce::StringArray::fromLines(text);
    int created = 0, destroyed = 0;
    for (const auto& line : lines)
    {
        created += line.endsWith("] AudioPluginAudioProcessorEditor created");
        destroyed += line.endsWith("] AudioPluginAudioProcessorEditor destroyed");
    }
    EXPECT_EQ(created, 5);
    EXPECT_EQ(destroyed, 5);
}

// At rest a knob shows its name; while it is turned, or the pointer rests on
// it, its caption shows the value, and the name comes back after.
TEST_F(EditorFixture, KnobsShowTheirValueWhileTurnedOrPointedAt)
{
    auto& e = open();
    auto& knobComponent = e.getMainLayout().getTimingKnob();
    auto& knob = knobComponent.getKnob();
    auto& caption = knobComponent.getCaption();
    const auto atRest = render(e);
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto pointer = [&](juce::Component& target)
    {
        return juce::MouseEvent(mouse, {40.0f, 40.0f}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target,
                                &target, juce::Time::getCurrentTime(), {40.0f, 40.0f},
                                juce::Time::getCurrentTime(), 0, false);
    };

    knobComponent.mouseEnter(pointer(knob));
    EXPECT_EQ(caption.getText(), "0.90");
    knobComponent.mouseExit(pointer(knob));
    EXPECT_EQ(caption.getText(), "TIMING");

    // Turned with the pointer elsewhere (a drag that left the knob).
    knobComponent.mouseEnter(pointer(knobComponent)); // its own area does nothing
    EXPECT_EQ(caption.getText(), "TIMING");
    knob.onDragStart();
    knob.setValue(2.35, juce::sendNotificationSync);
    EXPECT_EQ(caption.getText(), "2.35");
    knob.setValue(1.8, juce::sendNotificationSync);
    EXPECT_EQ(caption.getText(), "1.80");
    knob.onDragEnd();
    EXPECT_EQ(caption.getText(), "TIMING");

    // Back at rest, the knob where it was, the window looks as it did.
    knob.setValue(0.9, juce::sendNotificationSync);
    const auto after = render(e);
    bool same = atRest.getBounds() == after.getBounds();
    for (int y = 0; same && y < after.getHeight(); ++y)
        for (int x = 0; same && x < after.getWidth(); ++x)
            same = atRest.getPixelAt(x, y) == after.getPixelAt(x, y);
    EXPECT_TRUE(same);
}

// The live timing is chosen from the Timing knob's right-click menu; the
// caption says when it is exact, and the parameter's other changes (a host,
// a restored state) show there too.
TEST_F(EditorFixture, TimingKnobMenuChoosesTheLiveTiming)
{
    auto& e = open();
    auto& timing = e.getMainLayout().getTimingKnob();
    auto& state = processor.getState();

    auto menu = timing.createLiveTimingMenu();
    juce::PopupMenu::MenuItemIterator items(menu);
    std::vector<std::pair<int, bool>> choices; // id, ticked
    while (items.next())
        if (items.getItem().itemID > 0)
            choices.emplace_back(items.getItem().itemID, items.getItem().isTicked);
    ASSERT_EQ(choices, (std::vector<std::pair<int, bool>>{{1, true}, {2, false}}));

    timing.chooseLiveTiming(true);
    EXPECT_TRUE(state.isExactLiveTimingChosen());
    EXPECT_EQ(timing.getCaption().getText(), "TIMING (EXACT)");
    const auto menuAfter = timing.createLiveTimingMenu();
    juce::PopupMenu::MenuItemIterator after(menuAfter);
    bool exactTicked = false;
    while (after.next())
        exactTicked = exactTicked || (after.getItem().itemID == 2 && after.getItem().isTicked);
    EXPECT_TRUE(exactTicked);

    auto* parameter = state.apvts.getParameter("liveTiming");
    parameter->setValueNotifyingHost(0.0f);
    EXPECT_TRUE(pumpUntil([&] { return timing.getCaption().getText() == "TIMING"; }));
}

namespace
{
juce::File writeFile(const juce::String& name, const juce::MemoryBlock& bytes)
{
    static const auto folder = []
    {
        auto d = juce::File::createTempFile("orvanthe-grooves");
        d.createDirectory();
        return d;
    }();
    const auto file = folder.getChildFile(name);
    file.replaceWithData(bytes.getData(), bytes.getSize());
    return file;
}

// The columns of the display's picture that hold an accent mark.
std::vector<int> markedColumns(GrooveDisplayComponent& display)
{
    const auto image = render(display);
    std::vector<int> columns;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 14; y < image.getHeight(); ++y)
            if (isOrange(image.getPixelAt(x, y)) || isBluish(image.getPixelAt(x, y)))
            {
                columns.push_back(x);
                break;
            }
    return columns;
}
} // namespace

// The groove line's menu (also the Drums button's) learns the file chosen,
// keeps it in the pool for every instance, offers the library, and goes back
// to the built-in groove; the display names what is in use, and says why a
// file was not learned (the groove in use stays).
TEST_F(EditorFixture, GrooveMenuLearnsChoosesAndTheDisplayNamesIt)
{
    auto& e = open();
    auto& types = e.getMainLayout().getTypeSelector();
    auto& display = e.getMainLayout().getGrooveDisplay();
    auto& menu = display.getGrooveMenu();
    auto& state = processor.getState();
    const auto itemsOf = [](const juce::PopupMenu& popup)
    {
        std::vector<std::tuple<juce::String, int, bool>> items;
        for (juce::PopupMenu::MenuItemIterator it(popup, true); it.next();)
            items.emplace_back(it.getItem().text, it.getItem().itemID, it.getItem().isTicked);
        return items;
    };
    const auto find = [](const auto& items, const juce::String& text)
    {
        for (const auto& item : items)
            if (std::get<0>(item) == text)
                return item;
        return std::tuple<juce::String, int, bool>{};
    };

    EXPECT_EQ(display.getText(), "GROOVE: Built-in");
    auto items = itemsOf(menu.create());
    EXPECT_EQ(std::get<0>(items[0]), "Groove: Built-in");
    EXPECT_EQ(std::get<0>(items[1]), juce::String::fromUTF8("Learn groove from file\xe2\x80\xa6"));
    EXPECT_EQ(std::get<1>(items[1]), (int)GrooveMenu::learnFromFile);
    EXPECT_EQ(std::get<0>(items[2]), "Built-in groove");
    EXPECT_TRUE(std::get<2>(items[2]));
    EXPECT_EQ(itemsOf(types.getGrooveMenu().create()), items);

    // A feel of the library, for any type.
    state.setSelectedHumanizerType(HumanizingTypes::Bass);
    const auto swing = find(items, "Swing 8ths 62%");
    ASSERT_GE(std::get<1>(swing), (int)GrooveMenu::firstOffered);
    menu.choose(std::get<1>(swing));
    ASSERT_NE(state.groove.get(), nullptr);
    EXPECT_EQ(state.groove.get()->name, "Swing 8ths 62%");
    EXPECT_EQ(display.getText(), "GROOVE: Swing 8ths 62%");
    EXPECT_TRUE(std::get<2>(find(itemsOf(menu.create()), "Swing 8ths 62%")));

    // The file is learned on a thread of its own; the display says so meanwhile.
    const auto learn = [&](const juce::File& file)
    {
        menu.learnFrom(file);
        EXPECT_EQ(display.getText(), juce::String::fromUTF8("LEARNING THE GROOVE OF ") +
                                         file.getFileName() +
                                         juce::String::fromUTF8("\xe2\x80\xa6"));
        state.finishGrooveLearning();
        ASSERT_TRUE(pumpPostedMessages());
    };
    learn(writeFile("swung hats.mid", eighths(2, 1.0 / 6.0).bytes()));
    ASSERT_NE(state.groove.get(), nullptr);
    EXPECT_EQ(state.groove.get()->name, "swung hats");
    EXPECT_EQ(display.getText(), "GROOVE: swung hats");
    items = itemsOf(menu.create());
    EXPECT_EQ(std::get<0>(items[0]), "Groove: swung hats");
    EXPECT_FALSE(std::get<2>(items[2]));
    // Kept in the pool: listed, ticked, and removable.
    EXPECT_TRUE(std::get<2>(find(items, "swung hats")));
    const auto remove = std::find_if(items.begin(), items.end(),
                                     [](const auto& item)
                                     { return std::get<1>(item) >= GrooveMenu::firstRemovable; });
    ASSERT_NE(remove, items.end());
    EXPECT_EQ(std::get<0>(*remove), "swung hats");

    const auto learned = state.groove.get();
    learn(writeFile("notes.mid", juce::MemoryBlock("just text", 9)));
    EXPECT_EQ(state.groove.get(), learned);
    EXPECT_EQ(display.getText(), "GROOVE NOT LEARNED: it is not a MIDI file");

    menu.choose(std::get<1>(*remove));
    EXPECT_EQ(std::get<1>(find(itemsOf(menu.create()), "swung hats")), 0);

    menu.choose(GrooveMenu::builtIn);
    EXPECT_EQ(state.groove.get(), nullptr);
    EXPECT_EQ(display.getText(), "GROOVE: Built-in");
}

// A MIDI file dropped on the window is learned, wherever it lands; other
// files and our own dragged takes are not taken.
TEST_F(EditorFixture, AMidiFileDroppedOnTheWindowIsLearned)
{
    auto& e = open();
    const auto file = writeFile("laid back.MID", eighths(2, 0.05).bytes());
    const auto ownTake = DragMidiComponent::getDragFolder().getChildFile("take.mid");
    EXPECT_FALSE(e.isInterestedInFileDrag({"/tmp/song.wav"}));
    EXPECT_FALSE(e.isInterestedInFileDrag({ownTake.getFullPathName()}));
    EXPECT_TRUE(e.isInterestedInFileDrag({"/tmp/song.wav", file.getFullPathName()}));

    e.fileDragEnter({file.getFullPathName()}, 200, 300);
    EXPECT_TRUE(e.isShowingDropHint());
    e.filesDropped({"/tmp/song.wav", file.getFullPathName()}, 10, 370);
    EXPECT_FALSE(e.isShowingDropHint());
    processor.getState().finishGrooveLearning();
    ASSERT_TRUE(pumpPostedMessages());
    ASSERT_NE(processor.getState().groove.get(), nullptr);
    EXPECT_EQ(e.getMainLayout().getGrooveDisplay().getText(), "GROOVE: laid back");
}

// The picture draws each step where its push or pull puts it: a swung
// groove's off-beats sit a sixth of a quarter note after their eighths, and
// positions never played have no mark.
TEST_F(EditorFixture, GroovePictureShowsThePushAndPull)
{
    auto& e = open();
    auto& display = e.getMainLayout().getGrooveDisplay();
    // The built-in groove plays every sixteenth.
    const auto builtIn = markedColumns(display);
    EXPECT_GE(builtIn.size(), 16u * 3u);

    processor.getState().learnGroove(writeFile("swung.mid", eighths(2, 1.0 / 6.0).bytes()));
    const auto swung = markedColumns(display);
    ASSERT_FALSE(swung.empty());
    // The strip is 224 pixels wide with 4 pixels each side: 54 per quarter note.
    const int left = (400 - 224) / 2 + 4;
    const double perQuarter = (224.0 - 8.0) / 4.0;
    const auto markedNear = [&](double quarterNotes)
    {
        const double x = left + perQuarter * quarterNotes;
        return std::any_of(swung.begin(), swung.end(),
                           [x](int column) { return std::abs(column - x) <= 2.0; });
    };
    for (int beat = 0; beat < 4; ++beat)
    {
        SCOPED_TRACE(beat);
        EXPECT_TRUE(markedNear(beat));
        EXPECT_TRUE(markedNear(beat + 0.5 + 1.0 / 6.0));
        EXPECT_FALSE(markedNear(beat + 0.5));
        EXPECT_FALSE(markedNear(beat + 0.25));
    }
}

// An editor closed and a processor destroyed while a file is still being
// learned: nothing runs on what is gone, nothing leaks.
TEST(EditorLifecycle, DestroyedWhileLearningAGroove)
{
    const auto file = writeFile("long.mid", eighths(64, 1.0 / 6.0).bytes());
    for (int i = 0; i < 3; ++i)
    {
        auto processor = std::make_unique<AudioPluginAudioProcessor>();
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditor());
        static_cast<AudioPluginAudioProcessorEditor&>(*editor).filesDropped(
            {file.getFullPathName()}, 5, 5);
        processor->editorBeingDeleted(editor.get());
        editor.reset();
        processor.reset();
        EXPECT_TRUE(pumpPostedMessages());
    }
}
