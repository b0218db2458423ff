-- ardour7-lua: the session the GUI opens, a MIDI track with the plug-in, saved; with
-- CFG.names, the names of its controls reported.

local session, proc = create_session_with_plugin (CFG.session_dir, CFG.session_name)
if session then
	if CFG.names then
		data ("names", table.unpack (control_names (proc)))
	end
	local saved = save (session)
	close (session)
	if saved then
		finish ()
	end
end
