ardour {
	["type"]    = "dsp",
	name        = "Orvanthe Test Feed",
	category    = "Utility",
	license     = "MIT",
	author      = "Orvanthe tests",
	description = [[check_ardour.py: plays MIDI events at absolute timeline samples while the transport rolls
(again from where it jumps back to, in a loop).
Incoming MIDI is dropped. Shared memory (ints): [0] event count, [1] position offset added to
Session:transport_sample(), [2] emitted, [3] late (skipped), [4] first rolling cycle start,
[5] rolling cycles, [6] min / [7] max frames per rolling cycle; events from [16]: sample, b1, b2, b3 (-1 = no byte).]]
}

local MAXEV = 262144
function dsp_ioconfig () return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } } end

function dsp_init (rate)
	self:shmem ():allocate (16 + MAXEV * 4)
	self:shmem ():clear ()
	self:shmem ():atomic_set_int (4, -1)
end

local nxt = 0 -- next event to play
local last = -1 -- where the previous rolling cycle started
function dsp_run (_, _, n_samples)
	local shm = self:shmem ()
	if not Session:transport_rolling () then return end
	local pos = Session:transport_sample () + shm:atomic_get_int (1)
	local h = shm:to_int (0):array () -- header, 1-based
	if h[5] < 0 then h[5] = pos; h[7] = n_samples end
	h[6] = h[6] + 1
	h[7] = math.min (h[7], n_samples); h[8] = math.max (h[8], n_samples)
	local n = h[1]
	local ev = shm:to_int (16):array ()
	-- A loop (or a locate back) plays the events from there again, as a region would.
	if pos < last then
		nxt = 0
		while nxt < n and ev[nxt * 4 + 1] < pos do nxt = nxt + 1 end
	end
	last = pos
	while nxt < n and ev[nxt * 4 + 1] < pos do nxt = nxt + 1; h[4] = h[4] + 1 end -- missed (must stay 0)
	local cnt = 1
	while nxt < n and ev[nxt * 4 + 1] < pos + n_samples do
		local i = nxt * 4
		local d = { ev[i + 2] }
		if ev[i + 3] >= 0 then d[2] = ev[i + 3] end
		if ev[i + 4] >= 0 then d[3] = ev[i + 4] end
		midiout[cnt] = { time = ev[i + 1] - pos + 1, data = d } -- Lua DSP event times are 1-based
		cnt = cnt + 1; nxt = nxt + 1
	end
	h[3] = h[3] + cnt - 1
end
