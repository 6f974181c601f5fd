-- Run by scripts/ardour-footprint.sh in ardour7-lua: a new session with N MIDI
-- tracks, each with the plug-in on it, then the resident memory and the
-- process's CPU over a number of seconds, stopped or rolling a dense drum
-- pattern into every track's plug-in.
local settings = {}
for line in io.lines (arg[1]) do local k, v = line:match ("^(%S+) (.*)$"); if k then settings[k] = v end end

local function rss ()
	for l in io.lines ("/proc/self/status") do local v = l:match ("^VmRSS:%s+(%d+)"); if v then return tonumber (v) / 1024 end end
end
local function cpu_seconds ()
	local f = io.open ("/proc/self/stat"); local s = f:read ("*a"); f:close ()
	local fields = {}
	for w in s:match ("%) (.*)$"):gmatch ("%S+") do fields[#fields + 1] = w end
	return (tonumber (fields[12]) + tonumber (fields[13])) / 100.0 -- utime + stime
end
local function now () local f = io.popen ("date +%s.%N"); local t = tonumber (f:read ("*a")); f:close (); return t end

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_buffer_size (tonumber (settings.period))
if not create_session (settings.session, "footprint", 48000) then error ("create_session failed") end
local before = rss ()
local mc = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
local n = tonumber (settings.tracks)
local kinds = { LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3 }
local t0 = now ()
for i = 1, n do
	-- Given to the new track as its instrument: Ardour then sets the track's
	-- outputs up once (adding a plug-in with audio outputs afterwards deadlocks
	-- the headless session now and then).
	local info = ARDOUR.PluginInfo ()
	if settings.kind ~= "none" then
		info = ARDOUR.LuaAPI.new_plugin_info (settings.id, kinds[settings.kind])
		if info:isnil () then error ("plug-in not found: " .. settings.id) end
	end
	Session:new_midi_track (mc, mc, false, info, nil, nil, 1, "t" .. i,
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
end
local added = now () - t0
if settings.roll == "yes" then
	for i = 1, n do
		local g = ARDOUR.LuaAPI.new_plugin (Session, "Orvanthe Dense Drums", ARDOUR.PluginType.Lua, "")
		if g:isnil () then error ("the drum pattern script was not found") end
		if Session:route_by_name ("t" .. i):add_processor_by_index (g, 0, nil, true) ~= 0 then error ("cannot add the drum pattern") end
	end
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
end
ARDOUR.LuaAPI.usleep (2000000)
local after = rss ()
local c0, w0 = cpu_seconds (), now ()
ARDOUR.LuaAPI.usleep (math.floor (tonumber (settings.seconds) * 1e6))
local share = (cpu_seconds () - c0) / (now () - w0) * 100
if settings.roll == "yes" and not Session:transport_rolling () then error ("the transport did not roll") end
print (string.format ("FOOTPRINT rss_before=%.1f rss_after=%.1f add_seconds=%.2f cpu_percent=%.1f", before, after, added, share))
Session:close ()
