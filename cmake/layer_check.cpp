// Nothing to run: cmake/layer_check.cmake links a layer's whole library to this.
int main() { return 0; }
