ardour {
	["type"]    = "dsp",
	name        = "Orvanthe Dense Drums",
	category    = "Utility",
	license     = "MIT",
	author      = "Orvanthe benchmarks",
	description = [[scripts/ardour-footprint.sh: while the transport rolls, four drum hits on channel 10 every 3000 samples (a 32nd note at 120 bpm, 48 kHz), each let go 1500 samples later: 64 note-ons a second a track.]]
}
function dsp_ioconfig () return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } } end
local notes = { 42, 36, 38, 46 }
function dsp_run (_, _, n)
	if not Session:transport_rolling () then return end
	local pos = Session:transport_sample ()
	local cnt = 1
	for t = pos, pos + n - 1 do
		local m = t % 3000
		if m == 0 or m == 1500 then
			for k = 1, 4 do
				midiout[cnt] = { time = t - pos + 1, data = { m == 0 and 0x99 or 0x89, notes[k], m == 0 and (60 + (t // 3000 * 7 + k * 13) % 60) or 0 } }
				cnt = cnt + 1
			end
		end
	end
end
