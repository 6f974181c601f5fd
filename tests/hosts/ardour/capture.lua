ardour {
	["type"]    = "dsp",
	name        = "Orvanthe Test Capture",
	category    = "Utility",
	license     = "MIT",
	author      = "Orvanthe tests",
	description = [[check_ardour.py: logs MIDI events (1-3 bytes) with their absolute timeline sample while the
transport rolls; passes them on. Shared memory (ints): [0] count, [1] position offset added to
Session:transport_sample(), [2] events seen while stopped, [3] events longer than 3 bytes, [4] overflow;
events from [16]: sample, b1, b2, b3 (-1 = no byte).]]
}

local MAXEV = 262144
function dsp_ioconfig () return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } } end

function dsp_init (rate)
	self:shmem ():allocate (16 + MAXEV * 4)
	self:shmem ():clear ()
end

function dsp_run (_, _, n_samples)
	local shm = self:shmem ()
	local h = shm:to_int (0):array ()
	local buf = shm:to_int (16):array ()
	local rolling = Session:transport_rolling ()
	local pos = Session:transport_sample () + h[2]
	local n = h[1]
	local cnt = 1
	for _, b in pairs (midiin) do
		local d = b["data"]
		midiout[cnt] = { time = b["time"], data = d }; cnt = cnt + 1
		if not rolling then h[3] = h[3] + 1
		elseif #d > 3 then h[4] = h[4] + 1
		elseif n >= MAXEV then h[5] = h[5] + 1
		else
			buf[n * 4 + 1] = pos + b["time"] - 1
			buf[n * 4 + 2] = d[1]; buf[n * 4 + 3] = d[2] or -1; buf[n * 4 + 4] = d[3] or -1
			n = n + 1
		end
	end
	h[1] = n
end
