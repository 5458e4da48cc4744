// A library that is no engine module: it has no entry point of the engine.
extern "C" __attribute__((visibility("default"))) int morvex_test_not_an_engine() {
    return 0;
}
