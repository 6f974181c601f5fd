// The built LV2 bundle in a small lilv host of our own, the way Ardour and
// jalv drive it: control input ports for the parameters, state saved and
// restored through lilv, and the plug-in's own UI in an X11 window (run under
// Xvfb), whose writes and touches the host records.
//
// Usage: orvanthe-lv2-port-check LV2_DIR [gtest options]
// With --save-state DIR INTENSITY TIMING RANDOMNESS TYPE it instead sets the
// four values (through ports, or patch:Set for a bundle without them) and
// saves the state to DIR, which is how the test data of older versions is
// made.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
const char* const pluginUri = "urn:orvanthe:orvanthe";
std::string bundleParent;

constexpr uint32_t blockSize = 512;
constexpr size_t atomCapacity = 65536;
const char* const parameterSymbols[] = {"intensity", "timing", "randomness", "type"};

class UridMap
{
public:
    LV2_URID map(const char* uri)
    {
        const auto [it, added] = ids.emplace(uri, (LV2_URID)(ids.size() + 1));
        if (added)
            uris.push_back(it->first);
        return it->second;
    }
    const char* unmap(LV2_URID id) const
    {
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeature{this, [](LV2_URID_Map_Handle h, const char* uri)
                            { return static_cast<UridMap*>(h)->map(uri); }};
    LV2_URID_Unmap unmapFeature{this, [](LV2_URID_Unmap_Handle h, LV2_URID id)
                                { return static_cast<UridMap*>(h)->unmap(id); }};

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

// The plug-in's values as its saved state holds them: the framework's own
// base64 ("size.chars", bits least significant first) around its binary XML
// header (magic, size) and the XML text.
std::string decodeStateString(const std::string& text)
{
    static const std::string alphabet =
        ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto dot = text.find('.');
    if (dot == std::string::npos)
        return {};
    std::string out((size_t)std::stoul(text.substr(0, dot)), '\0');
    size_t bit = 0;
    for (size_t i = dot + 1; i < text.size(); ++i)
    {
        const auto value = alphabet.find(text[i]);
        if (value == std::string::npos)
            break;
        for (int b = 0; b < 6; ++b, ++bit)
            if ((value >> b & 1) != 0 && bit / 8 < out.size())
                out[bit / 8] = (char)(out[bit / 8] | (1 << (bit % 8)));
    }
    return out;
}

std::map<std::string, float> valuesInStateBlock(const std::string& block)
{
    std::map<std::string, float> values;
    if (block.size() < 8)
        return values;
    const std::string xml = block.substr(8);
    const std::regex param(R"re(<PARAM id="(\w+)" value="([-0-9.e]+)")re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), param); it != std::sregex_iterator();
         ++it)
        values[(*it)[1]] = std::stof((*it)[2]);
    return values;
}

// One plug-in instance with every port connected, as a host runs it.
class Host
{
public:
    explicit Host(const std::string& lv2Dir)
    {
        world = lilv_world_new();
        setenv("LV2_PATH", lv2Dir.c_str(), 1);
        lilv_world_load_all(world);
        LilvNode* uri = lilv_new_uri(world, pluginUri);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
        if (plugin == nullptr)
            return;

        const LV2_URID intType = urids.map(LV2_ATOM__Int);
        options = {
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
             intType, &maxBlock},
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t),
             intType, &maxBlock},
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__sequenceSize), sizeof(int32_t),
             intType, &sequenceSize},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        featureList = {{LV2_URID__map, &urids.mapFeature},
                       {LV2_URID__unmap, &urids.unmapFeature},
                       {LV2_OPTIONS__options, options.data()},
                       {LV2_BUF_SIZE__boundedBlockLength, nullptr}};
        for (auto& f : featureList)
            features.push_back(&f);
        features.push_back(nullptr);

        instance = lilv_plugin_instantiate(plugin, 48000.0, features.data());
        if (instance == nullptr)
            return;

        const uint32_t numPorts = lilv_plugin_get_num_ports(plugin);
        controls.assign(numPorts, 0.0f);
        std::vector<float> defaults(numPorts, 0.0f);
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
        LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
        LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
        LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
            symbols[symbol] = i;
            if (lilv_port_is_a(plugin, port, controlClass))
            {
                if (lilv_port_is_a(plugin, port, inputClass))
                    controlInputs.insert(symbol);
                controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
                lilv_instance_connect_port(instance, i, &controls[i]);
            }
            else if (lilv_port_is_a(plugin, port, audioClass))
            {
                audio.emplace_back(blockSize, 0.0f);
                lilv_instance_connect_port(instance, i, audio.back().data());
            }
            else if (lilv_port_is_a(plugin, port, inputClass))
                lilv_instance_connect_port(instance, i, atomIn.data());
            else
                lilv_instance_connect_port(instance, i, atomOut.data());
        }
        lilv_node_free(controlClass);
        lilv_node_free(audioClass);
        lilv_node_free(inputClass);
        lilv_instance_activate(instance);
        clearInput();
    }

    ~Host()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
        lilv_world_free(world);
    }

    bool ready() const { return instance != nullptr; }
    bool hasPort(const std::string& symbol) const { return symbols.count(symbol) != 0; }
    uint32_t port(const std::string& symbol) const { return symbols.at(symbol); }
    float& control(const std::string& symbol) { return controls[port(symbol)]; }
    float controlAt(uint32_t index) const { return controls[index]; }
    void setControlAt(uint32_t index, float value) { controls[index] = value; }

    void run(int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b)
        {
            auto* out = reinterpret_cast<LV2_Atom_Sequence*>(atomOut.data());
            out->atom.size = (uint32_t)(atomCapacity - sizeof(LV2_Atom));
            out->atom.type = 0;
            lilv_instance_run(instance, blockSize);
            clearInput();
        }
    }

    // What older bundles (parameters as properties) took from a host.
    void sendPatchSet(const std::string& symbol, float value)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &urids.mapFeature);
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(atomIn.data()), atomCapacity);
        LV2_Atom_Forge_Frame sequence, object;
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &object, 0, urids.map(LV2_PATCH__Set));
        lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__property));
        lv2_atom_forge_urid(&forge, urids.map((std::string(pluginUri) + ":" + symbol).c_str()));
        lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__value));
        lv2_atom_forge_float(&forge, value);
        lv2_atom_forge_pop(&forge, &object);
        lv2_atom_forge_pop(&forge, &sequence);
        lilv_instance_run(instance, blockSize);
        clearInput();
    }

    // The values the plug-in itself holds, from its own state.
    std::map<std::string, float> pluginValues()
    {
        const auto* iface = static_cast<const LV2_State_Interface*>(
            lilv_instance_get_extension_data(instance, LV2_STATE__interface));
        std::string block;
        auto store = [](LV2_State_Handle h, uint32_t, const void* value, size_t size, uint32_t,
                        uint32_t) -> LV2_State_Status
        {
            *static_cast<std::string*>(h) = decodeStateString(std::string((const char*)value, strnlen((const char*)value, size)));
            return LV2_STATE_SUCCESS;
        };
        iface->save(lilv_instance_get_handle(instance), store, &block, LV2_STATE_IS_POD, nullptr);
        return valuesInStateBlock(block);
    }

    void saveState(const std::string& dir)
    {
        LilvState* state = lilv_state_new_from_instance(
            plugin, instance, &urids.mapFeature, nullptr, nullptr, nullptr, dir.c_str(),
            &Host::portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
        lilv_state_save(world, &urids.mapFeature, &urids.unmapFeature, state, nullptr, dir.c_str(),
                        "state.ttl");
        lilv_state_free(state);
    }

    // As jalv and Ardour restore a saved state or a preset: the plug-in's
    // state, then the stored port values through the host.
    bool restoreState(const std::string& file)
    {
        LilvState* state = lilv_state_new_from_file(world, &urids.mapFeature, nullptr, file.c_str());
        if (state == nullptr)
            return false;
        lilv_state_restore(state, instance, &Host::setPortValue, this, 0, features.data());
        lilv_state_free(state);
        return true;
    }

    LilvInstance* lilvInstance() const { return instance; }
    UridMap urids;

private:
    static const void* portValue(const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto& host = *static_cast<Host*>(self);
        const auto it = host.symbols.find(symbol);
        if (it == host.symbols.end() || host.controlInputs.count(symbol) == 0)
            return nullptr;
        *size = sizeof(float);
        *type = host.urids.map(LV2_ATOM__Float);
        return &host.controls[it->second];
    }

    static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size,
                             uint32_t type)
    {
        auto& host = *static_cast<Host*>(self);
        const auto it = host.symbols.find(symbol);
        if (it != host.symbols.end() && size == sizeof(float) &&
            type == host.urids.map(LV2_ATOM__Float))
            host.controls[it->second] = *static_cast<const float*>(value);
    }

    void clearInput()
    {
        auto* in = reinterpret_cast<LV2_Atom_Sequence*>(atomIn.data());
        in->atom.size = sizeof(LV2_Atom_Sequence_Body);
        in->atom.type = urids.map(LV2_ATOM__Sequence);
        in->body.unit = 0;
        in->body.pad = 0;
    }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    // Pointed to by the options, which go to the plug-in again on save and restore.
    const int32_t maxBlock = blockSize;
    const int32_t sequenceSize = atomCapacity;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> features;
    std::map<std::string, uint32_t> symbols;
    std::vector<float> controls;
    std::set<std::string> controlInputs;
    std::vector<std::vector<float>> audio;
    // 64-bit words: atom sequences are 8-byte aligned.
    std::vector<uint64_t> atomIn = std::vector<uint64_t>(atomCapacity / 8);
    std::vector<uint64_t> atomOut = std::vector<uint64_t>(atomCapacity / 8);
};

// The plug-in's UI in a window of ours, with the host's side of its writes
// and touches recorded.
class UiHost
{
public:
    struct Write
    {
        uint32_t port;
        float value;
    };
    struct Touch
    {
        uint32_t port;
        bool grabbed;
    };

    UiHost(Host& host, const std::string& lv2Dir) : host(host)
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return;
        // As GTK hosts do: an X error (the framework asks for a property of an
        // atom it never made) is reported, not fatal.
        XSetErrorHandler([](Display*, XErrorEvent* e)
                         {
                             static bool told = false;
                             if (!std::exchange(told, true))
                                 fprintf(stderr, "X error %d (request %d), ignored as the next\n",
                                         e->error_code, e->request_code);
                             return 0;
                         });
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 384, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);

        library = dlopen((lv2Dir + "/Orvanthe.lv2/libOrvanthe.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        const auto getDescriptor =
            library != nullptr ? (LV2UI_DescriptorFunction)dlsym(library, "lv2ui_descriptor") : nullptr;
        descriptor = getDescriptor != nullptr ? getDescriptor(0) : nullptr;
        if (descriptor == nullptr)
            return;

        touchFeature = {this, [](LV2UI_Feature_Handle h, uint32_t port, bool grabbed)
                        {
                            auto& self = *static_cast<UiHost*>(h);
                            self.touches.push_back({port, grabbed});
                            self.touched[port] += grabbed ? 1 : -1;
                        }};
        uiFeatures = {{LV2_URID__map, &host.urids.mapFeature},
                      {LV2_UI__parent, (void*)window},
                      {LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(host.lilvInstance())},
                      {LV2_UI__touch, &touchFeature},
                      {LV2_UI__idleInterface, nullptr}};
        for (auto& f : uiFeatures)
            features.push_back(&f);
        features.push_back(nullptr);

        LV2UI_Widget widget = nullptr;
        ui = descriptor->instantiate(descriptor, pluginUri, lv2Dir.c_str(), &UiHost::write, this,
                                     &widget, features.data());
        idle = ui != nullptr ? static_cast<const LV2UI_Idle_Interface*>(
                                   descriptor->extension_data(LV2_UI__idleInterface))
                             : nullptr;
    }

    ~UiHost()
    {
        if (ui != nullptr)
            descriptor->cleanup(ui);
        if (library != nullptr)
            dlclose(library);
        if (display != nullptr)
            XCloseDisplay(display);
    }

    bool ready() const { return ui != nullptr && idle != nullptr; }

    // Host and UI turns, as a host's GUI loop gives them: the host applies
    // what the UI wrote to its ports and runs the plug-in.
    void pump(std::chrono::milliseconds time)
    {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end)
        {
            idle->idle(ui);
            XSync(display, False);
            host.run();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // A drag along the given points, as a hand turns a rotary knob.
    void drag(const std::vector<std::pair<int, int>>& points)
    {
        for (size_t i = 0; i < points.size(); ++i)
        {
            moveTo(points[i].first, points[i].second);
            if (i == 0)
                XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XSync(display, False);
            pump(std::chrono::milliseconds(60));
        }
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        pump(std::chrono::milliseconds(300));
    }

    void click(int x, int y)
    {
        moveTo(x, y);
        XSync(display, False);
        pump(std::chrono::milliseconds(100));
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        pump(std::chrono::milliseconds(100));
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        pump(std::chrono::milliseconds(300));
    }

    // The UI's own X window, a child of ours, as a window manager or a GTK
    // socket would stretch it.
    void stretchUiWindow(unsigned width, unsigned height)
    {
        XResizeWindow(display, uiWindow(), width, height);
        XSync(display, False);
        pump(std::chrono::milliseconds(300));
    }

    std::pair<int, int> uiWindowSize()
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, uiWindow(), &attributes);
        return {attributes.width, attributes.height};
    }

    std::vector<Write> writes;
    std::vector<Touch> touches;
    std::map<uint32_t, int> touched;  // open touches per port
    int writesOutsideATouch = 0;

private:
    // The pointer to a point of our window.
    void moveTo(int x, int y)
    {
        Window inner = 0;
        int rootX = 0, rootY = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY,
                              &inner);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    }

    Window uiWindow()
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display, window, &root, &parent, &children, &count);
        const Window child = count > 0 ? children[0] : 0;
        if (children != nullptr)
            XFree(children);
        return child;
    }

    static void write(LV2UI_Controller self, uint32_t port, uint32_t size, uint32_t protocol,
                      const void* buffer)
    {
        auto& host = *static_cast<UiHost*>(self);
        if (protocol != 0 || size != sizeof(float))
            return;
        const float value = *static_cast<const float*>(buffer);
        host.writes.push_back({port, value});
        if (host.touched[port] <= 0)
            ++host.writesOutsideATouch;
        host.host.setControlAt(port, value);
    }

    Host& host;
    Display* display = nullptr;
    Window window = 0;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle ui = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    LV2UI_Touch touchFeature{};
    std::vector<LV2_Feature> uiFeatures;
    std::vector<const LV2_Feature*> features;
};

std::string dataDir()
{
    return ORVANTHE_TEST_DATA_DIR;
}

class Lv2ControlPorts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_unique<Host>(bundleParent);
        ASSERT_TRUE(host->ready()) << "no instance of " << pluginUri << " in " << bundleParent;
        host->run();
    }

    std::unique_ptr<Host> host;
};

TEST_F(Lv2ControlPorts, EachParameterIsAControlPortTheHostSets)
{
    const std::pair<const char*, float> cases[] = {
        {"intensity", 3.25f}, {"timing", 0.4f}, {"randomness", 2.5f}, {"type", 3.0f}};
    for (const auto& [symbol, value] : cases)
    {
        ASSERT_TRUE(host->hasPort(symbol)) << symbol;
        host->control(symbol) = value;
    }
    host->run();
    auto values = host->pluginValues();
    for (const auto& [symbol, value] : cases)
        EXPECT_NEAR(values[symbol], value, 1e-3) << symbol;
}

TEST_F(Lv2ControlPorts, SavedStatesKeepTheirValuesAndCarryThemInThePorts)
{
    const std::string dir = testing::TempDir() + "/orvanthe-lv2-state";
    host->control("intensity") = 2.48f;
    host->control("type") = 2.0f;
    host->run();
    host->saveState(dir);

    Host other(bundleParent);
    ASSERT_TRUE(other.ready());
    other.run();
    ASSERT_TRUE(other.restoreState(dir + "/state.ttl"));
    other.run(3);
    EXPECT_FLOAT_EQ(other.control("intensity"), 2.48f);
    EXPECT_FLOAT_EQ(other.control("type"), 2.0f);
    auto values = other.pluginValues();
    EXPECT_NEAR(values["intensity"], 2.48f, 1e-3);
    EXPECT_NEAR(values["type"], 2.0f, 1e-3);
}

// A state saved before the parameters were ports has no port values for them:
// the host's ports keep what they held, and the state must still win, on the
// restore and on every later block: when a session loads (restored before the
// first block) and when the user loads it into a running instance.
TEST_F(Lv2ControlPorts, AStateFromBeforeThePortsKeepsItsValues)
{
    for (const bool running : {false, true})
    {
        SCOPED_TRACE(running ? "into a running instance" : "before the first block");
        Host target(bundleParent);
        ASSERT_TRUE(target.ready());
        if (running)
        {
            target.control("intensity") = 0.5f;
            target.run();
        }
        ASSERT_TRUE(target.restoreState(dataDir() + "/lv2-state-before-ports/state.ttl"));
        target.run(3);
        auto values = target.pluginValues();
        EXPECT_NEAR(values["intensity"], 2.48f, 1e-3);
        EXPECT_NEAR(values["timing"], 1.3f, 1e-3);
        EXPECT_NEAR(values["randomness"], 0.7f, 1e-3);
        EXPECT_NEAR(values["type"], 3.0f, 1e-3);

        // A later move of the host's control does reach the plug-in.
        target.control("intensity") = 4.0f;
        target.run();
        EXPECT_NEAR(target.pluginValues()["intensity"], 4.0f, 1e-3);
    }
}

TEST_F(Lv2ControlPorts, TheUiTellsTheHostWhatThePluginHolds)
{
    UiHost ui(*host, bundleParent);
    ASSERT_TRUE(ui.ready()) << "the UI did not open (is DISPLAY set?)";
    ui.pump(std::chrono::milliseconds(200));
    EXPECT_TRUE(ui.writes.empty()) << "host and plug-in agree: nothing to write";

    // A restored state the host has no port values for: the UI writes them.
    ASSERT_TRUE(host->restoreState(dataDir() + "/lv2-state-before-ports/state.ttl"));
    ui.pump(std::chrono::milliseconds(300));
    EXPECT_FLOAT_EQ(host->control("intensity"), 2.48f);
    EXPECT_FLOAT_EQ(host->control("timing"), 1.3f);
    EXPECT_FLOAT_EQ(host->control("randomness"), 0.7f);
    EXPECT_FLOAT_EQ(host->control("type"), 3.0f);

    // A click on the middle type button (Bass): one gesture, the value inside it.
    ui.writes.clear();
    ui.touches.clear();
    ui.writesOutsideATouch = 0;
    ui.click(200, 53);
    const uint32_t typePort = host->port("type");
    ASSERT_EQ(ui.touches.size(), 2u);
    EXPECT_EQ(ui.touches[0].port, typePort);
    EXPECT_TRUE(ui.touches[0].grabbed);
    EXPECT_FALSE(ui.touches[1].grabbed);
    EXPECT_EQ(ui.writesOutsideATouch, 0);
    ASSERT_EQ(ui.writes.size(), 1u);
    EXPECT_EQ(ui.writes[0].port, typePort);
    EXPECT_FLOAT_EQ(ui.writes[0].value, 2.0f);
    EXPECT_NEAR(host->pluginValues()["type"], 2.0f, 1e-3);

    // A quarter turn of the intensity knob (centre 100, 187), clockwise from
    // the top: the values in one gesture, the last one what the plug-in holds.
    ui.writes.clear();
    ui.touches.clear();
    const float before = host->pluginValues()["intensity"];
    ui.drag({{100, 157}, {108, 158}, {115, 161}, {121, 166}, {126, 172}, {129, 179}, {130, 187}});
    // The knob's jump to where it was pressed comes before its gesture, in a
    // touch of its own.
    const uint32_t intensityPort = host->port("intensity");
    ASSERT_GE(ui.touches.size(), 2u);
    for (const auto& touch : ui.touches)
        EXPECT_EQ(touch.port, intensityPort);
    EXPECT_TRUE(ui.touches.front().grabbed);
    EXPECT_FALSE(ui.touches.back().grabbed);
    EXPECT_EQ(ui.touched[intensityPort], 0);
    EXPECT_EQ(ui.writesOutsideATouch, 0);
    ASSERT_GE(ui.writes.size(), 2u);
    for (const auto& write : ui.writes)
        EXPECT_EQ(write.port, intensityPort);
    const float after = host->pluginValues()["intensity"];
    EXPECT_GT(after, before + 1.0f);
    EXPECT_FLOAT_EQ(ui.writes.back().value, after);
    EXPECT_FLOAT_EQ(host->control("intensity"), after);

    // The host's automation moves the value: the UI writes nothing back.
    ui.writes.clear();
    host->control("type") = 1.0f;
    ui.pump(std::chrono::milliseconds(300));
    EXPECT_TRUE(ui.writes.empty());
    EXPECT_NEAR(host->pluginValues()["type"], 1.0f, 1e-3);
}

TEST_F(Lv2ControlPorts, TheUiWindowKeepsTheEditorsSize)
{
    UiHost ui(*host, bundleParent);
    ASSERT_TRUE(ui.ready()) << "the UI did not open (is DISPLAY set?)";
    ui.pump(std::chrono::milliseconds(200));
    const std::pair<int, int> editorSize{400, 384};
    ASSERT_EQ(ui.uiWindowSize(), editorSize);
    ui.stretchUiWindow(800, 600);
    EXPECT_EQ(ui.uiWindowSize(), editorSize);
}

int saveStateMain(int argc, char** argv)
{
    if (argc != 8)
        return 2;
    Host host(bundleParent);
    if (!host.ready())
        return 1;
    host.run();
    for (int i = 0; i < 4; ++i)
    {
        const float value = std::stof(argv[4 + i]);
        if (host.hasPort(parameterSymbols[i]))
            host.control(parameterSymbols[i]) = value;
        else
            host.sendPatchSet(parameterSymbols[i], value);
    }
    host.run();
    host.saveState(argv[3]);
    for (const auto& [name, value] : host.pluginValues())
        printf("%s %g\n", name.c_str(), value);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: %s LV2_DIR [gtest options]\n", argv[0]);
        return 2;
    }
    // lilv takes only absolute paths.
    char* absolute = realpath(argv[1], nullptr);
    bundleParent = absolute != nullptr ? absolute : argv[1];
    free(absolute);
    if (argc >= 3 && std::strcmp(argv[2], "--save-state") == 0)
        return saveStateMain(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
