-- What every script run inside Ardour shares. The driver (ardour_host_test.py) puts
-- a table CFG in front of this file: CFG.progress is the file the driver watches,
-- CFG.plugin the plug-in's name, CFG.track the track's name.
--
-- The driver learns everything through CFG.progress, one line at a time, appended
-- and closed at once so that the driver sees each line even when Ardour hangs right
-- after writing it (Ardour's own stdout is block-buffered when it is a pipe):
--   step <seconds> <name>    a step begins; the driver kills Ardour when no further
--                            line arrives within <seconds>
--   data <kind> <fields...>  tab-separated values for the driver to judge
--   fail <text>              a check made here failed
--   end                      the script got to its end

local function emit (line)
	local f = assert (io.open (CFG.progress, "a"))
	f:write (line, "\n")
	f:close ()
end

function step (seconds, name)
	emit (string.format ("step %d %s", seconds, name))
end

function data (kind, ...)
	local fields = { kind }
	for _, v in ipairs ({ ... }) do
		fields[#fields + 1] = tostring (v)
	end
	emit ("data " .. table.concat (fields, "\t"))
end

function fail (text)
	emit ("fail " .. text)
end

function finish ()
	emit ("end")
end

-- %.9g keeps every bit of a single-precision value, which is what Ardour stores.
function fmt (v)
	return string.format ("%.9g", v)
end

-- The plug-in's insert on the test track, or nil while the session has none.
function find_insert (session)
	local route = session:route_by_name (CFG.track)
	if route:isnil () then
		return nil
	end
	local i = 0
	while true do
		local proc = route:nth_plugin (i)
		if proc:isnil () then
			return nil
		end
		if proc:display_name () == CFG.plugin then
			return proc
		end
		i = i + 1
	end
end

function plugin_of (proc)
	return proc:to_insert ():plugin (0)
end

-- Ardour's URI of factory program k: the VST3 host maps the plug-in's program list
-- to presets "VST3-P:<class id>:<4-digit index>" (VST3Plugin::find_presets). Ardour
-- 7.3's Lua has no list of presets, so the programs are found by their URIs.
function program_uri (plug, k)
	return string.format ("VST3-P:%s:%04d", plug:unique_id (), k)
end

function factory_programs (plug)
	local list = {}
	for k = 0, 127 do
		local pr = plug:preset_by_uri (program_uri (plug, k))
		if not pr then
			break
		end
		list[#list + 1] = pr
	end
	return list
end

-- Every control as Ardour reads it back from the plug-in, in Ardour's order.
function control_list (proc)
	local plug = plugin_of (proc)
	local values = {}
	for i = 0, plug:parameter_count () - 1 do
		local v, _ = ARDOUR.LuaAPI.get_processor_param (proc, i, false)
		values[#values + 1] = v
	end
	return values
end

function control_values (proc)
	local values = control_list (proc)
	for i, v in ipairs (values) do
		values[i] = fmt (v)
	end
	return table.concat (values, " ")
end

-- Whether the controls read as `expected` (a string of control_values), within the
-- rounding of a single-precision value.
function controls_match (values, expected)
	local i = 0
	for word in string.gmatch (expected, "%S+") do
		i = i + 1
		local e, v = tonumber (word), values[i]
		if v == nil or math.abs (v - e) > 1e-6 + 1e-5 * math.max (math.abs (v), math.abs (e)) then
			return false
		end
	end
	return i == #values
end

function control_names (proc)
	local plug = plugin_of (proc)
	local names = {}
	for i = 0, plug:parameter_count () - 1 do
		names[#names + 1] = plug:parameter_label (i)
	end
	return names
end

-- Factory program k chosen as Ardour's preset list chooses it; `where` ends the step's
-- name. False, with the reason reported, when it could not be.
function choose_factory_program (plug, k, where)
	local pr = plug:preset_by_uri (program_uri (plug, k))
	if not pr then
		fail (string.format ("Ardour lists no factory program %d", k))
		return false
	end
	step (20, string.format ("load_preset of factory program %d '%s'%s", k, pr.label, where))
	if not plug:load_preset (pr) then
		fail (string.format ("load_preset of factory program %d returned false", k))
		return false
	end
	return true
end

-- Sets each control of `edited` (Ardour's indices) to `fraction` of its range, as a
-- user turning it would, and reports each as "edit <index> <value> <ok> <range>".
function set_controls (proc, edited, fraction)
	local plug = plugin_of (proc)
	for _, i in ipairs (edited) do
		local _, t = plug:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
		local desc = t[2]
		local value = desc.lower + fraction * (desc.upper - desc.lower)
		local ok = ARDOUR.LuaAPI.set_processor_param (proc, i, value)
		data ("edit", i, fmt (value), tostring (ok), fmt (desc.upper - desc.lower))
	end
end

-- Lets the engine run a few cycles, so that what the plug-in queued reaches it.
function let_engine_run (cycles)
	if not ARDOUR.LuaAPI.wait_for_process_callback (cycles, 5000) then
		fail ("the engine ran no process cycle within 5 s")
	end
end

-- ardour7-lua: a new session with one MIDI track whose instrument is the plug-in.
function create_session_with_plugin (dir, name)
	step (60, "create session, MIDI track and plug-in")
	local session = create_session (dir, name, 48000)
	if not session then
		fail ("ardour7-lua could not create a session in " .. dir)
		return nil
	end
	local info = ARDOUR.LuaAPI.new_plugin_info (CFG.plugin, ARDOUR.PluginType.VST3)
	if info:isnil () then
		fail ("Ardour's plug-in list has no VST3 named '" .. CFG.plugin .. "' (was the bundle scanned?)")
		return nil
	end
	session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
		ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), false, info, nil, nil, 1,
		CFG.track, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	local proc = find_insert (session)
	if not proc then
		fail ("the new track has no instance of the plug-in")
		return nil
	end
	return session, proc
end

function save (session)
	step (30, "save the session")
	if session:save_state ("", false, false, false, false, false) ~= 0 then
		fail ("Ardour could not save the session")
		return false
	end
	return true
end

function close (session)
	step (30, "close the session")
	close_session ()
end
