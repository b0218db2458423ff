-- ardour7-lua: every factory program chosen through Ardour's preset mechanism
-- (Plugin:load_preset, as its preset list does), in ascending order and, with
-- CFG.descending, then in descending order. After each choice the controls are read
-- at once and again after a few process cycles (a plug-in may pass a program's values
-- with the next block's output changes); the driver checks that a program reads the
-- same whichever program came before it.

local session, proc = create_session_with_plugin (CFG.session_dir, CFG.session_name)
if session then
	local plug = plugin_of (proc)
	data ("names", table.unpack (control_names (proc)))

	local programs = factory_programs (plug)
	for k, pr in ipairs (programs) do
		data ("program", k - 1, pr.uri, pr.label)
	end

	local function choose (pass, k)
		local pr = programs[k + 1]
		step (20, string.format ("load_preset of factory program %d '%s' (%s order)", k, pr.label, pass))
		local ok = plug:load_preset (pr)
		local now = control_values (proc)
		local last = plug:last_preset ()
		let_engine_run (4)
		data ("chosen", pass, k, tostring (ok), last.uri, now, control_values (proc))
	end

	for k = 0, #programs - 1 do
		choose ("ascending", k)
	end
	if CFG.descending then
		for k = #programs - 1, 0, -1 do
			choose ("descending", k)
		end
	end

	close (session)
	finish ()
end
