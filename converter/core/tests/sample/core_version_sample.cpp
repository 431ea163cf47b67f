// A program file that only carries a version (1.2.3.4), for the About box's test.
int main() { return 0; }
