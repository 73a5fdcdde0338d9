#include "sgw_client_transmit.h"

// The connection pool is not built yet: start and stop have nothing to do.
int TransmitInit()
{
    return -1;
}

int TransmitFini()
{
    return -1;
}

void TransmitSetLetterReuse(int) {}
