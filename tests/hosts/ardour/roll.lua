-- roll.lua SETTINGS_FILE: check_ardour.py runs it through ardour7-lua (headless Ardour, Dummy
-- backend) to roll one event list through one plug-in. SETTINGS_FILE holds 'key value' lines:
-- session, events, capture, bpm, num, den, end_sample, plugin_type (LV2|VST3|none), plugin_id,
-- [speed], [period], [loop_end, loop_passes], [reopen], [expect_latency], [preset LABEL],
-- 'param NAME=VALUE'...,
-- 'lv2port INDEX SYMBOL'...
-- Errors raise error("ROLL_ERROR: ...") so that ardour7-lua exits non-zero.
local function fail (msg) error ("ROLL_ERROR: " .. msg, 0) end

local settings, params, symbols = {}, {}, {}
for line in io.lines (arg[1]) do
	local k, v = line:match ("^(%S+) (.*)$")
	if k == "param" then params[#params + 1] = v
	elseif k == "lv2port" then local i, s = v:match ("^(%d+) (%S+)$"); symbols[tonumber (i)] = s
	elseif k then settings[k] = v end
end
local bpm, num, den = tonumber (settings.bpm), tonumber (settings.num), tonumber (settings.den)
local end_sample = tonumber (settings.end_sample)

-- 1. engine: Dummy backend; optional faster-than-realtime driver and period size (before the engine starts)
local be = AudioEngine:set_backend ("None (Dummy)", "", "")
if be:isnil () then fail ("cannot select the Dummy backend") end
if settings.speed and be:set_driver (settings.speed) ~= 0 then fail ("unknown Dummy driver/speed: " .. settings.speed) end
if settings.period and be:set_buffer_size (tonumber (settings.period)) ~= 0 then fail ("cannot set period " .. settings.period) end
if not create_session (settings.session, "orvanthe", 48000) then fail ("create_session failed") end
if settings.loop_end then
	-- The loop range: Lua can add a range but not make it the loop, so the session file does.
	Session:locations ():add_range (Temporal.timepos_t (0), Temporal.timepos_t (tonumber (settings.loop_end)))
	if Session:save_state ("", false, false, false, false, false) ~= 0 then fail ("cannot save the session") end
	close_session ()
	local path = settings.session .. "/orvanthe.ardour"
	local f = io.open (path); local xml = f:read ("a"); f:close ()
	local marked
	xml, marked = xml:gsub ('flags="IsRangeMarker"', 'flags="IsAutoLoop"', 1)
	f = io.open (path, "w"); f:write (xml); f:close ()
	if marked ~= 1 or not load_session (settings.session, "orvanthe") then fail ("cannot make a loop range") end
	if not Session:locations ():auto_loop_location () then fail ("the session has no loop range") end
end
local sr = Session:nominal_sample_rate ()
print (string.format ("engine: backend='%s' driver='%s' sample_rate=%d period=%d (session rate %d)",
	AudioEngine:current_backend_name (), be:driver_name (), be:sample_rate (), be:buffer_size (), sr))

-- 2. constant tempo (quarter notes per minute) and meter from the timeline start
local tm = Temporal.TempoMap.fetch_writable ()
tm:set_tempo (Temporal.Tempo (bpm, bpm, 4), Temporal.timepos_t (0))
tm:set_meter (Temporal.Meter (num, den), Temporal.timepos_t (0))
Temporal.TempoMap.update (tm)
local map = Temporal.TempoMap.read ()
print (string.format ("tempo: %g bpm, meter %d/%d, BBT at end sample %d = %s", bpm, num, den, end_sample,
	map:bbt_at (Temporal.timepos_t (end_sample)):str ()))

-- 3. one MIDI track, no port connections: test feed -> plug-in -> test capture
local mc = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
local track = Session:new_midi_track (mc, mc, false, ARDOUR.PluginInfo (), nil, nil, 1, "orvanthe",
	ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
track:input ():disconnect_all (nil)
track:output ():disconnect_all (nil)
local function add (id, ptype, what, preset)
	local p = ARDOUR.LuaAPI.new_plugin (Session, id, ptype, preset or "")
	if p:isnil () then fail (what .. " not found or not loadable by Ardour: " .. id) end
	if track:add_processor_by_index (p, -1, nil, true) ~= 0 then fail ("cannot insert " .. what .. " on a MIDI track: " .. id) end
	return p
end
local feed = add ("Orvanthe Test Feed", ARDOUR.PluginType.Lua, "feed script")
local plug
if settings.plugin_type ~= "none" then
	plug = add (settings.plugin_id, settings.plugin_type == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2, "plug-in",
		settings.preset)
	local pi = plug:to_insert ()
	local nin, nout = pi:natural_input_streams (), pi:natural_output_streams ()
	print (string.format ("plugin: '%s' (%s) midi in/out %d/%d audio in/out %d/%d",
		plug:display_name (), settings.plugin_type, nin:n_midi (), nout:n_midi (), nin:n_audio (), nout:n_audio ()))
	if nout:n_midi () == 0 then print ("warning: plug-in has no MIDI output; Ardour passes the track's MIDI around it") end
end
local cap = add ("Orvanthe Test Capture", ARDOUR.PluginType.Lua, "capture script")

-- 4. parameters by LV2 symbol or by name (label), set through ARDOUR.LuaAPI.set_processor_param
if #params > 0 and not plug then fail ("--param given without a plug-in") end
local function find_param (p, name)
	local pl, n, hit = p:to_insert ():plugin (0), 0, nil
	for j = 0, pl:parameter_count () - 1 do
		if pl:parameter_is_control (j) then -- 'which' counts control ports (inputs and outputs)
			local label = pl:parameter_label (j)
			if pl:parameter_is_input (j) and (symbols[j] == name or label == name) then return n, j, label end
			if pl:parameter_is_input (j) and not hit and label:lower () == name:lower () then hit = { n, j, label } end
			n = n + 1
		end
	end
	if hit then return hit[1], hit[2], hit[3] end
end
local function list_params (p)
	local pl, n = p:to_insert ():plugin (0), 0
	for j = 0, pl:parameter_count () - 1 do
		if pl:parameter_is_control (j) then
			if pl:parameter_is_input (j) then
				local _, pd = pl:get_parameter_descriptor (j, ARDOUR.ParameterDescriptor ())
				print (string.format ("  available: '%s'%s range %g..%g", pl:parameter_label (j),
					symbols[j] and (" symbol " .. symbols[j]) or "", pd[2].lower, pd[2].upper))
			end
			n = n + 1
		end
	end
end
local set = {}
for _, nv in ipairs (params) do
	local name, val = nv:match ("^(.-)=([^=]*)$")
	local which, port, label = find_param (plug, name or "")
	if not which then list_params (plug); fail ("no input parameter named '" .. tostring (name) .. "'") end
	local pd = select (2, plug:to_insert ():plugin (0):get_parameter_descriptor (port, ARDOUR.ParameterDescriptor ()))[2]
	if not tonumber (val) or not ARDOUR.LuaAPI.set_processor_param (plug, which, tonumber (val)) then
		fail (string.format ("cannot set '%s' to '%s' (range %g..%g)", label, val, pd.lower, pd.upper))
	end
	set[#set + 1] = { name, which, label }
	print (string.format ("param: '%s' (control #%d, port %d, '%s') := %s, range %g..%g, read back %g, %s",
		name, which, port, label, val, pd.lower, pd.upper, ARDOUR.LuaAPI.get_processor_param (plug, which, true),
		pd.enumeration and "a choice" or "a value"))
end

local i = 0
while not track:nth_processor (i):isnil () do
	io.write (i == 0 and "chain: " or " -> ", track:nth_processor (i):display_name ()); i = i + 1
end
print ()

-- 5. hand the events to the feed script; align feed/capture with the plug-in's view of time
-- (processors before a latent plug-in run ahead by the route's latency, see Route::process_output_buffers)
local fshm, cshm = feed:to_insert ():plugin (0):to_luaproc ():shmem (), cap:to_insert ():plugin (0):to_luaproc ():shmem ()
local ev, n = fshm:to_int (16):array (), 0
for line in io.lines (settings.events) do
	if n >= 262144 then fail ("more than 262144 events (MAXEV in feed.lua)") end
	local a = {}
	for x in line:gmatch ("%-?%d+") do a[#a + 1] = tonumber (x) end
	for k = 1, 4 do ev[n * 4 + k] = a[k] end
	n = n + 1
end
ARDOUR.LuaAPI.usleep (300000) -- let a few cycles run so that a latency reported by the plug-in is known
if settings.expect_latency and plug then
	-- a latency the plug-in reports after a parameter changes comes from its message thread
	for _ = 1, 50 do
		if plug:to_insert ():signal_latency () > 0 then break end
		ARDOUR.LuaAPI.usleep (100000)
	end
	ARDOUR.LuaAPI.usleep (300000)
end
local lat = track:signal_latency ()
if plug then print ("plugin latency: " .. plug:to_insert ():signal_latency ()) end
fshm:atomic_set_int (1, lat)
fshm:atomic_set_int (0, n)
print (string.format ("feed: %d events, route latency %d, last event at %d", n, lat, n > 0 and ev[n * 4 - 3] or -1))

-- 6. roll from 0 until the transport passes end_sample, then stop; with loop_end, loop play of
-- [0, loop_end) for loop_passes passes, stopping early in the pass after them
Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (200000)
if Session:transport_sample () ~= 0 then fail ("locate to 0 failed") end
local t0 = ARDOUR.LuaAPI.monotonic_time ()
if settings.loop_end then
	Session:request_play_loop (true, true)
	local passes, wanted, previous = 0, tonumber (settings.loop_passes or 3), 0
	while passes < wanted or Session:transport_sample () < tonumber (settings.loop_end) / 8 do
		ARDOUR.LuaAPI.usleep (1000)
		local now = Session:transport_sample ()
		if now < previous then passes = passes + 1 end
		previous = now
		if not AudioEngine:running () then fail ("audio engine stopped") end
	end
	print (string.format ("loop: %d passes of [0, %s), stopped at %d", passes, settings.loop_end, Session:transport_sample ()))
else
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	while Session:transport_sample () < end_sample do
		ARDOUR.LuaAPI.usleep (5000)
		if not AudioEngine:running () then fail ("audio engine stopped") end
	end
end
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
local t1 = ARDOUR.LuaAPI.monotonic_time ()
ARDOUR.LuaAPI.usleep (300000)
local fh = fshm:to_int (0):array ()
print (string.format ("roll: %.3f s of audio in %.3f s wall (x%.1f), stopped at %d; first rolling cycle at %d, %d cycles, %d..%d frames",
	end_sample / sr, (t1 - t0) / 1e6, end_sample / sr / ((t1 - t0) / 1e6), Session:transport_sample (),
	fh[5], fh[6], fh[7], fh[8]))
if fh[4] > 0 then fail (string.format ("%d feed events were before the first rolling cycle (at %d; route latency %d): use --lead-in-bars 1", fh[4], fh[5], lat)) end
if fh[3] ~= n and not settings.loop_end then fail (string.format ("only %d of %d events were fed", fh[3], n)) end

-- 7. write the capture
local ch = cshm:to_int (0):array ()
local cbuf, f = cshm:to_int (16):array (), io.open (settings.capture, "w")
for k = 0, ch[1] - 1 do f:write (string.format ("%d %d %d %d\n", cbuf[k * 4 + 1], cbuf[k * 4 + 2], cbuf[k * 4 + 3], cbuf[k * 4 + 4])) end
f:close ()
print (string.format ("capture: %d events (ignored: %d while stopped, %d longer than 3 bytes, %d overflow)", ch[1], ch[3], ch[4], ch[5]))
for _, s in ipairs (set) do
	print (string.format ("param after roll: '%s' = %g", s[3], ARDOUR.LuaAPI.get_processor_param (plug, s[2], true)))
end
-- 8. with reopen: save the session, close it and open it again (the plug-in restores its state)
if settings.reopen then
	ARDOUR.LuaAPI.usleep (500000) -- the take is made on the plug-in's message thread
	if Session:save_state ("", false, false, false, false, false) ~= 0 then fail ("cannot save the session") end
	close_session ()
	if not load_session (settings.session, "orvanthe") then fail ("cannot reopen the session") end
	ARDOUR.LuaAPI.usleep (500000)
	print ("reopen: saved, closed and opened again")
end
close_session ()
print ("ROLL_OK")
