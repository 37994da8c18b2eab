// Programs whose running the outcome of a change mentions.
#pragma once

// Whether a Firefox process runs on this machine (firefox.exe on Windows, a
// process named firefox or firefox-esr elsewhere). Firefox with DNS over
// HTTPS reads the hosts file once, when it starts, so it is the browser to
// restart after a change.
bool FirefoxIsRunning();
