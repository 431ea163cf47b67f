/* The smallest program of a build: scripts/common.sh starts it to learn
   whether the host runs this build's programs at all. */
#include <stdio.h>

int main(void)
{
#ifdef _WIN64
    puts("qvr host probe x86_64");
#else
    puts("qvr host probe i686");
#endif
    return 0;
}
