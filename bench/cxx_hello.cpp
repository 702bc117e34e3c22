// The floor of the start-up benchmark: the smallest C++ program linked the
// way ours are (the C++ runtime as a shared library), printing one line.
#include <iostream>

int main() {
    std::cout << "hello\n";
    return 0;
}
