#pragma once

#include "processor/EditorFactory.h"

namespace lyr
{
// The factory the plug-in installs: it makes the plug-in's editor window. It lives
// beside the window rather than with the editor context, so that nothing in the
// editor's rooms has to reach up to the window.
EditorFactory makeEditorFactory();
} // namespace lyr
