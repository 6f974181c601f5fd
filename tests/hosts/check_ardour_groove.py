#!/usr/bin/python3
"""A groove learned in the plug-in's window survives closing and reopening
an Ardour session, in LV2 and in VST3, as a musician would do it.

For each format: headless Ardour (ardour7-lua) makes a session with a MIDI
track and Orvanthe on it; Ardour's GUI opens it under Xvfb (openbox); the
plug-in's window is opened from the mixer strip, its Drums button's menu
"Learn groove from file..." is chosen, and the performance's path is given
to the file chooser. The window must show the groove's name (the plug-in's
log says it was learned); the session is saved and Ardour quits. Before
that, a file dropped on the plug-in's window from a GTK drag source must
reach the VST3 and not the LV2 (Ardour keeps that drop), as the README says. Headless
Ardour then opens the session again: the plug-in must restore the groove.

Usage: check_ardour_groove.py LV2_BUNDLE VST3_BUNDLE. Ends with 'N passed, M failed'."""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from check_drop import Tally, drag, run, start_xvfb, stop_all, wait_for, window_id  # noqa: E402
from check_groove_drop import swung_performance  # noqa: E402

URI = "urn:orvanthe:orvanthe"
MAKE = """
local be = AudioEngine:set_backend ("None (Dummy)", "", "")
if not create_session (arg[1], "groove", 48000) then error ("ROLL_ERROR: create_session failed") end
local mc = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
local track = Session:new_midi_track (mc, mc, false, ARDOUR.PluginInfo (), nil, nil, 1, "drums",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local p = ARDOUR.LuaAPI.new_plugin (Session, arg[2], arg[3] == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2, "")
if p:isnil () then error ("ROLL_ERROR: the plug-in is not found") end
track:add_processor_by_index (p, -1, nil, true)
if Session:save_state ("", false, false, false, false, false) ~= 0 then error ("ROLL_ERROR: cannot save") end
close_session ()
print ("SESSION_MADE")
"""
OPEN = """
local be = AudioEngine:set_backend ("None (Dummy)", "", "")
if not load_session (arg[1], "groove") then error ("ROLL_ERROR: cannot open the session") end
ARDOUR.LuaAPI.usleep (500000)
close_session ()
print ("SESSION_OPENED")
"""
# Ardour's GUI with its first-run questions answered: the Dummy backend, and
# plug-ins discovered as it starts.
CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="discover-plugins-on-start" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0"
               lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence"
               lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
"""
# On a 1024 x 768 screen with openbox, Ardour 7.3 places its windows the
# same way each time: in the mixer (Alt+M) of a session with one track, the
# plug-in in the strip's processor box; in the plug-in's window, the Drums
# button.
PLUGIN_IN_STRIP = (320, 228)
DRUMS_BUTTON = (245, 126)
# A drag from the drag source's window to the middle of the plug-in's.
DRAG_SOURCE = (130, 620)
PLUGIN_WINDOW_MIDDLE = (320, 300)
# Where the menu and the file chooser show depends on when they are asked for
# and on what the window shows, so their parts are found from their own
# windows' corners: the menu's "Learn groove from file..." item (under its
# header), and the chooser's file field and Open button.
MENU = "^menu$"
LEARN_ITEM = (92, 45)
CHOOSER = "Learn a groove from a performance"
CHOOSER_FILE_FIELD = (308, 436)
CHOOSER_OPEN = (543, 475)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("lv2_bundle")
    p.add_argument("vst3_bundle")
    a = p.parse_args()
    work = tempfile.mkdtemp(prefix="orvanthe-ardour-groove.")
    performance = f"{work}/swung hats.mid"
    swung_performance(performance)
    lv2 = os.path.abspath(a.lv2_bundle)
    vst3 = os.path.abspath(a.vst3_bundle)
    processes = []
    tally = Tally()
    verdict = tally.verdict

    try:
        display = start_xvfb("1024x768x24", processes)
        for fmt in ("LV2", "VST3"):
            home = f"{work}/{fmt}/home"
            config = f"{work}/{fmt}/config"
            os.makedirs(f"{config}/ardour7")
            os.makedirs(home)
            open(f"{config}/ardour7/.a7", "w").close()
            with open(f"{config}/ardour7/config", "w") as f:
                f.write(CONFIG)
            env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CONFIG_HOME=config,
                       XDG_CACHE_HOME=f"{work}/{fmt}/cache", NO_AT_BRIDGE="1",
                       LV2_PATH=os.path.dirname(lv2), VST3_PATH=os.path.dirname(vst3))
            wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            processes.append(wm)
            ok, detail = learn_and_reopen(fmt, work, env, performance)
            verdict(f"{fmt}: a groove learned in the plug-in's window in Ardour survives the session's reopening",
                    ok, detail)
            wm.terminate()
    except Exception as e:  # noqa: BLE001
        verdict("setup", False, str(e))
    finally:
        stop_all(processes)
    return tally.close()


def lua(script, args, env, cwd):
    path = f"{cwd}/script.lua"
    with open(path, "w") as f:
        f.write(script)
    out = subprocess.run(["ardour7-lua", path, *args], env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                         capture_output=True, text=True, timeout=180)
    return out.stdout + out.stderr


def learn_and_reopen(fmt, work, env, performance):
    session = f"{work}/{fmt}/session"
    plugin_log = f"{env['HOME']}/.config/Orvanthe/Logs.txt"
    # Headless Ardour makes the session, with its own fresh configuration.
    headless = dict(env, XDG_CONFIG_HOME=f"{work}/{fmt}/headless-config")
    plugin_id = URI
    if fmt == "VST3":
        subprocess.run(["/usr/lib/ardour7/ardour-vst3-scanner", "-f", env["VST3_PATH"] + "/Orvanthe.vst3"],
                       env=dict(headless, LD_LIBRARY_PATH="/usr/lib/ardour7"), capture_output=True, timeout=120)
        caches = [f for f in os.listdir(f"{env['XDG_CACHE_HOME']}/ardour7/vst") if f.endswith(".v3i")]
        if not caches:
            return False, "the VST3 scan found nothing"
        import xml.etree.ElementTree as ET
        info = ET.parse(f"{env['XDG_CACHE_HOME']}/ardour7/vst/{caches[0]}").getroot().find("VST3Info")
        plugin_id = info.get("uid")
    out = lua(MAKE, [session, plugin_id, fmt], headless, f"{work}/{fmt}")
    if "SESSION_MADE" not in out:
        return False, "no session: " + " | ".join(re.findall(r"ROLL_ERROR: .*", out))
    gui = subprocess.Popen(["ardour", "-n", f"{session}/groove.ardour"], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        ok, detail = learn_in_window(fmt, work, env, performance, plugin_log)
        if not ok:
            # What the screen showed, for whoever reads a failed run's log.
            shot = f"{work}/{fmt}/failed.png"
            run("import", "-window", "root", shot, env=env)
            return False, f"{detail} (screen: {shot})"
        gui.wait(30)
    finally:
        if gui.poll() is None:
            gui.kill()
    size = os.path.getsize(plugin_log)
    out = lua(OPEN, [session], headless, f"{work}/{fmt}")
    with open(plugin_log, errors="replace") as f:
        f.seek(size)
        restored = re.findall(r"Groove restored from the state: (.*?)\r?$", f.read(), re.M)
    if "SESSION_OPENED" not in out or restored != ["swung hats"]:
        return False, f"reopened: restored {restored}"
    return True, ("a dropped file " + ("learned" if fmt == "VST3" else "kept by Ardour") +
                  "; learned through the menu, saved, and restored as 'swung hats'")


def corner(title, env):
    """The top-left corner on the screen of the visible window named title, or None."""
    wid = window_id(title, env)
    found = re.findall(r"Absolute upper-left [XY]:\s+(-?\d+)", run("xwininfo", "-id", wid, env=env)) if wid else []
    return tuple(map(int, found)) if len(found) == 2 else None


def click(at, offset, env):
    run("xdotool", "mousemove", str(at[0] + offset[0]), str(at[1] + offset[1]), "click", "1", env=env)


def open_chooser(env, tries=3):
    """Right-clicks Drums and chooses "Learn groove from file..." until the
    file chooser shows: on a busy machine the menu can come late, and a
    click before it lands on the window under it. Returns the chooser's
    corner (or None) and what happened on each try."""
    tried = []
    for _ in range(tries):
        run("xdotool", "mousemove", *map(str, DRUMS_BUTTON), "click", "3", env=env)
        menu = wait_for(lambda: corner(MENU, env), 10)
        if menu is None:
            tried.append("no menu")
            continue
        time.sleep(0.5)
        click(menu, LEARN_ITEM, env)
        chooser = wait_for(lambda: corner(CHOOSER, env), 10)
        if chooser is not None:
            time.sleep(1)
            return chooser, tried
        tried.append("a menu, no chooser")
    return None, ", ".join(tried)


def learn_in_window(fmt, work, env, performance, plugin_log):
    """In Ardour's GUI: a file dropped on the plug-in's window, a groove learned through the Drums menu, and the
    session saved and Ardour told to quit."""
    editor = wait_for(lambda: window_id("groove - Ardour", env), 90)
    if editor is None:
        return False, "Ardour's window did not show"
    time.sleep(3)
    run("xdotool", "windowactivate", "--sync", editor, env=env)
    run("xdotool", "key", "alt+m", env=env)
    time.sleep(2)
    run("xdotool", "mousemove", *map(str, PLUGIN_IN_STRIP), "click", "--repeat", "2", "--delay", "80", "1",
        env=env)
    window = wait_for(lambda: window_id(f"drums: Orvanthe .*\\[{fmt}\\]", env), 40)
    if window is None:
        return False, "the plug-in's window did not open"
    time.sleep(2)
    # A file dropped on the plug-in's window from a file manager's kind
    # of drag source: Ardour passes it on to the VST3's window only.
    dropped = f"{work}/{fmt}/dropped hats.mid"
    swung_performance(dropped)
    source = subprocess.Popen(["/usr/bin/python3", f"{HERE}/drag_source.py", dropped, "groove-source",
                               "10", "560"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        placed = wait_for(lambda: window_id("groove-source", env), 20)
        if placed is None:
            return False, "the drag source did not show"
        run("xdotool", "windowmove", "--sync", placed, "10", "560", env=env)
        time.sleep(1)
        drag(DRAG_SOURCE, PLUGIN_WINDOW_MIDDLE, env)
        # Long enough for a busy machine where it arrives; where it must
        # not, nothing comes later than a few seconds.
        reached = wait_for(lambda: os.path.exists(plugin_log) and "Groove learned from dropped hats.mid"
                           in open(plugin_log, errors="replace").read(), 15 if fmt == "VST3" else 5)
    finally:
        source.terminate()
        source.wait(5)
    if bool(reached) != (fmt == "VST3"):
        return False, f"a dropped file {'did not reach' if fmt == 'VST3' else 'reached'} the plug-in"
    chooser, tried = open_chooser(env)
    if chooser is None:
        return False, f"no file chooser ({tried})"
    # The chooser's file field takes the path; Return goes to its folder
    # and selects it, and Open opens it.
    click(chooser, CHOOSER_FILE_FIELD, env)
    run("xdotool", "type", "--delay", "20", performance, env=env)
    run("xdotool", "key", "Return", env=env)
    time.sleep(1.5)
    if window_id(CHOOSER, env):
        click(chooser, CHOOSER_OPEN, env)
    learned = wait_for(lambda: os.path.exists(plugin_log) and "Groove learned from swung hats.mid"
                       in open(plugin_log, errors="replace").read(), 10)
    if "ORVANTHE_SCREENSHOT" in os.environ:
        run("import", "-window", "root", os.environ["ORVANTHE_SCREENSHOT"] + f"-{fmt}.png", env=env)
    if not learned:
        return False, "the file chooser's file was not learned"
    run("xdotool", "windowactivate", "--sync", editor, env=env)
    run("xdotool", "key", "ctrl+s", env=env)
    time.sleep(2)
    run("xdotool", "key", "ctrl+q", env=env)
    return True, ""


if __name__ == "__main__":
    sys.exit(main())
