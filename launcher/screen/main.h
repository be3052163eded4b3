#pragma once

namespace velmoria {

// The program's entry after the start-up: opens the window, starts the update
// run on a background thread and runs the frame loop. Returns 0 when the window
// is closed or the game was started; any failure leaves it as an exception.
int main();

}
