// baobei-vendor: the reference vendor service.
#include <cstdio>

int main() {
    fprintf(stderr, "baobei-vendor: not available yet\n");
    return 2;
}
