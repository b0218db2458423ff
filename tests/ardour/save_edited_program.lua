-- ardour7-lua, first process: factory program CFG.program chosen through Ardour's
-- preset mechanism, the controls CFG.edited (Ardour's indices) set to CFG.fraction of
-- their range as a user turning them would, read back, and the session saved at once
-- and closed. restore_session.lua reopens it in a fresh process.

local session, proc = create_session_with_plugin (CFG.session_dir, CFG.session_name)
if session then
	local plug = plugin_of (proc)
	data ("names", table.unpack (control_names (proc)))

	local pr = plug:preset_by_uri (program_uri (plug, CFG.program))
	if not pr then
		fail (string.format ("Ardour lists no factory program %d", CFG.program))
	else
		step (20, string.format ("load_preset of factory program %d '%s'", CFG.program, pr.label))
		if not plug:load_preset (pr) then
			fail ("load_preset returned false")
		end
		let_engine_run (4)
		data ("program_values", control_values (proc))

		step (20, "set the edited controls")
		set_controls (proc, CFG.edited, CFG.fraction)
		data ("readback_now", control_values (proc))
		let_engine_run (4)
		data ("readback_settled", control_values (proc))

		local last = plug:last_preset ()
		data ("saved", last.uri, last.label, control_values (proc))
		save (session)
	end

	close (session)
	finish ()
end
