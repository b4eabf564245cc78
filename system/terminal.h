// Whether a person is watching standard error: progress lines go only to a terminal, never into
// a log or a pipe. One implementation per platform.
#pragma once

bool standard_error_is_terminal();
