// The effect pages' frame clock: program frame n is due n periods of the mode's refresh after the
// anchor, whatever the display's own rate. At each animation frame the page runs every frame
// that has come due and shows the last, so a 60 Hz display shows 6 of every 7 frames and the
// light keeps its speed; a display faster than the mode shows each frame on one refresh or more.
"use strict";

function createFrameClock(periodMs) {
  // Animation frame times jitter; a refresh this close before a deadline still takes the frame.
  const kSlackMs = 2;
  // Further behind than this (a hidden tab, a stall), the clock starts again instead of racing.
  const kCatchUpLimitMs = 250;
  let anchor = null;  // the deadline of the first frame released since the clock (re)started
  let released = 0;   // frames released since the anchor

  return {
    periodMs,
    // How many program frames are due at the animation frame time `now`: 0 while the next one
    // is still ahead, 1 or more else. A first call starts the clock with one frame.
    due(now) {
      if (anchor === null) {
        anchor = now;
        released = 0;
      }
      const owed = Math.floor((now + kSlackMs - anchor) / periodMs) + 1 - released;
      if (owed <= 0) return 0;
      if ((owed - 1) * periodMs > kCatchUpLimitMs) {
        anchor = now;
        released = 1;
        return 1;
      }
      released += owed;
      return owed;
    },
    // Forgets the anchor: the time paused is no debt to catch up.
    restart() {
      anchor = null;
    },
  };
}
