#pragma once
// Transport to the gateway: start, stop and the short-connection pool.

// Starts the transport; 0, or -1 when it is not available.
int TransmitInit();
// Stops the transport; 0, or -1 when there was nothing to stop.
int TransmitFini();
// Reuse setting of the short-connection pool (0: one connection per exchange).
void TransmitSetLetterReuse(int reuse);
