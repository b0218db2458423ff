-- ardour7-lua, second process: the session save_edited_program.lua saved, opened
-- afresh; reports the program Ardour restored and every control, as read right
-- after the load and after a few process cycles.

step (60, "reopen the saved session")
local session = load_session (CFG.session_dir, CFG.session_name)
if not session then
	fail ("ardour7-lua could not open the saved session " .. CFG.session_dir)
else
	local proc = find_insert (session)
	if not proc then
		fail ("the reopened session has no instance of the plug-in")
	else
		local plug = plugin_of (proc)
		local now = control_values (proc)
		step (20, "let the reopened session run")
		let_engine_run (8)
		local last = plug:last_preset ()
		data ("restored", last.uri, last.label, now, control_values (proc))
	end
	close (session)
	finish ()
end
