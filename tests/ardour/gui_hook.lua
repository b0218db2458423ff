-- Runs inside Ardour's GUI as a Lua callback hook on its 0.1 s timer (LuaTimerDS),
-- so on the GUI thread, where Ardour's preset list calls load_preset. The driver
-- installs it through the user's ui_scripts file and puts CFG and lib.lua in front.
--
-- Once the session is loaded it reports "ready" and waits for the file CFG.go, which
-- the driver writes when the plug-in's editor is on screen (or, in the run without an
-- editor, at once). Then it chooses every factory program, one per timer tick, waits
-- until Ardour's controls show what the same program reads headless (CFG.expected),
-- leaves a few ticks for the editor's timers and repaints, and finally shows that the
-- GUI thread still runs by counting further ticks.
-- With CFG.user_preset it chooses a user preset instead, as Ardour's preset list
-- does (the same steps as user_preset.lua, one per tick): factory program CFG.program
-- with controls CFG.edited set to CFG.fraction of their range, saved with save_preset;
-- then program CFG.other_program with the controls at CFG.other_fraction; then the
-- user preset chosen with load_preset, until Ardour's controls show what was saved.
-- A load_preset that never returns leaves its step open: the driver's watchdog ends
-- Ardour and names that step.

local state = "wait_session"
local proc = nil
local plug = nil
local programs = nil
local k = 0
local pause = 0
local waited = 0
local ticks = 0
local preset = nil -- the user preset, and the controls as they were saved with it
local saved = nil

-- Saved as its Save action does, so that the driver can read what Ardour records of
-- the last preset, including whether it counts as modified.
local function save_and_count ()
	step (30, "save the session from Ardour's GUI thread")
	data ("saved_session", Session:save_state ("", false, false, false, false, false))
	step (20, "Ardour's GUI thread runs on after the last load_preset")
	state = "count"
end

-- The user preset's steps, one per tick (five ticks apart where the engine is to run
-- a few cycles in between).
local user_setups = {
	user_program = { program = CFG.program, fraction = CFG.fraction, next = "user_save",
	                 what = "set the controls the user preset keeps" },
	user_other = { program = CFG.other_program, fraction = CFG.other_fraction, next = "user_load",
	               what = "set the same controls to other values" },
}

local function user_preset_tick ()
	local setup = user_setups[state]
	if setup then
		if not choose_factory_program (plug, setup.program, " on Ardour's GUI thread") then
			state = "count"
			return
		end
		step (20, setup.what)
		set_controls (proc, CFG.edited, setup.fraction)
		pause = 5
		state = setup.next
	elseif state == "user_save" then
		saved = control_values (proc)
		step (30, string.format ("save_preset '%s' on Ardour's GUI thread", CFG.preset_name))
		preset = plug:save_preset (CFG.preset_name)
		data ("saved", preset.uri, saved)
		if preset.uri == "" then
			fail ("save_preset wrote no preset")
			finish ()
			state = "done"
			return
		end
		state = "user_other"
	elseif state == "user_load" then
		data ("before_load", control_values (proc))
		step (20, string.format ("load_preset of the user preset '%s' on Ardour's GUI thread", CFG.preset_name))
		local ok = plug:load_preset (preset)
		data ("loaded", tostring (ok), plug:last_preset ().uri, control_values (proc))
		step (20, "Ardour's controls show the user preset")
		waited = 0
		state = "user_settle"
	elseif state == "user_settle" then
		waited = waited + 1
		local settled = controls_match (control_list (proc), saved)
		if settled or waited >= CFG.settle_ticks then
			if settled then
				data ("settled", 0, waited)
			else
				data ("unsettled", 0, control_values (proc))
			end
			save_and_count ()
		end
	end
end

local function exists (path)
	local f = io.open (path, "r")
	if f then
		f:close ()
		return true
	end
	return false
end

local function tick ()
	if state == "wait_session" then
		if not Session then
			return
		end
		proc = find_insert (Session)
		if not proc then
			return
		end
		plug = plugin_of (proc)
		programs = factory_programs (plug)
		data ("ready", #programs)
		state = "wait_go"
	elseif state == "wait_go" then
		if exists (CFG.go) then
			state = CFG.user_preset and "user_program" or "choose"
		end
	elseif pause > 0 then
		pause = pause - 1
	elseif string.sub (state, 1, 5) == "user_" then
		user_preset_tick ()
	elseif state == "choose" then
		if k >= #programs then
			save_and_count ()
			return
		end
		local pr = programs[k + 1]
		step (20, string.format ("load_preset of factory program %d '%s' on Ardour's GUI thread", k, pr.label))
		local ok = plug:load_preset (pr)
		data ("chosen", k, tostring (ok), plug:last_preset ().uri, pr.uri)
		step (20, string.format ("Ardour's controls show factory program %d", k))
		waited = 0
		state = "settle"
	elseif state == "settle" then
		-- The program's values may reach Ardour later than the call (through the next
		-- blocks' output changes, or an update the plug-in runs on this thread).
		waited = waited + 1
		local settled = controls_match (control_list (proc), CFG.expected[k + 1])
		if settled or waited >= CFG.settle_ticks then
			if settled then
				data ("settled", k, waited)
			else
				data ("unsettled", k, control_values (proc))
			end
			k = k + 1
			pause = 3
			state = "choose"
		end
	elseif state == "count" then
		ticks = ticks + 1
		if ticks == 20 then
			data ("alive", ticks)
			finish ()
			state = "done"
		end
	end
end

-- Ardour drops a hook that raises an error and only tells its log window: report it
-- to the driver instead, and end.
return function (signal, ref, ...)
	if state == "done" then
		return
	end
	local ok, err = pcall (tick)
	if not ok then
		fail ("the driving hook raised an error: " .. tostring (err))
		finish ()
		state = "done"
	end
end
