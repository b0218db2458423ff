-- ardour7-lua: a user preset saved as the "+" beside Ardour's preset list saves it
-- (Plugin:save_preset writes the plug-in's state to a .vstpreset file) and chosen again
-- as the list chooses it (Plugin:load_preset, which loads the file holding Ardour's
-- process lock), after another program and other values were set. The controls are
-- read when saved, before the load, right after it and after a few process cycles.

local session, proc = create_session_with_plugin (CFG.session_dir, CFG.session_name)
if session then
	local plug = plugin_of (proc)
	data ("names", table.unpack (control_names (proc)))

	local function choose_program (k)
		if not choose_factory_program (plug, k, "") then
			return false
		end
		let_engine_run (4)
		return true
	end

	if choose_program (CFG.program) then
		step (20, "set the controls the user preset keeps")
		set_controls (proc, CFG.edited, CFG.fraction)
		let_engine_run (4)
		local saved = control_values (proc)
		step (30, string.format ("save_preset '%s'", CFG.preset_name))
		local preset = plug:save_preset (CFG.preset_name)
		data ("saved", preset.uri, saved)

		if preset.uri == "" then
			fail ("save_preset wrote no preset")
		elseif choose_program (CFG.other_program) then
			step (20, "set the same controls to other values")
			set_controls (proc, CFG.edited, CFG.other_fraction)
			let_engine_run (4)
			data ("before_load", control_values (proc))

			step (20, string.format ("load_preset of the user preset '%s'", CFG.preset_name))
			local ok = plug:load_preset (preset)
			local now = control_values (proc)
			step (20, "let the engine run after the user preset was loaded")
			let_engine_run (4)
			data ("loaded", tostring (ok), plug:last_preset ().uri, now, control_values (proc))
		end
	end

	close (session)
	finish ()
end
