#pragma once

// Test-only entry point of the Linux data-protection backend; the program never calls it.

// Drops the key kept for the rest of the run, so that the next call asks its store again, as a
// new process would.
void ForgetSealingKey();
