/*
 * Process entry point that passes its arguments to TalvixRudaMain, whose result becomes the exit
 * code.
 */
#include "TalvixRuda.h"

int main(int argc, char **argv)
{
    return Talvix::TalvixRudaMain(argc, argv);
}
