#pragma once

class QWebEngineProfile;

// A form must reach a site once: the engine sends a request again by itself when a kept-alive
// connection fails before the answer, so its https:// connections go through a TunnelRelay,
// over HTTP/1.1, and every request that must not go twice (a form's POST) ends the relay's idle
// tunnels before it leaves.

// Before the engine starts. Where the relay cannot listen, the engine connects by itself, as
// without it.
void StartTunnelRelay();

// Once the profile's pages exist, before any of them can send a form.
void WatchForUnrepeatableRequests(QWebEngineProfile* profile);
