// The page's frame clock: a worker whose animation frames come at the
// display's frames, as the page's own do. At each one it posts the frame's
// time (in milliseconds since the epoch: performance.timeOrigin and the
// frame's own time, as the page's clock is not the worker's) while the page
// wants frames: {run: true} starts them, {run: false} stops them. A worker
// without animation frames says so ({ready: false}), and the page keeps
// its own.
'use strict';

let running = false;
let asked = false;

const frame = (now) => {
  asked = false;
  if (!running) return;
  postMessage(performance.timeOrigin + now);
  asked = true;
  requestAnimationFrame(frame);
};

if (typeof requestAnimationFrame !== 'function') {
  postMessage({ ready: false });
} else {
  self.onmessage = (event) => {
    running = !!(event.data && event.data.run);
    if (running && !asked) {
      asked = true;
      requestAnimationFrame(frame);
    }
  };
}
