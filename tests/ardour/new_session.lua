-- ardour7-lua: the session the GUI opens, a MIDI track with the plug-in, saved.

local session, proc = create_session_with_plugin (CFG.session_dir, CFG.session_name)
if session then
	local saved = save (session)
	close (session)
	if saved then
		finish ()
	end
end
