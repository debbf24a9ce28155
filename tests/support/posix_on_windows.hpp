// Windows test builds only (included before every test file): the few POSIX helpers the
// portable tests use for scratch folders.
#pragma once

#include <direct.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>

#include <random>

inline char* mkdtemp(char* templ) {
    const size_t n = strlen(templ);
    if (n < 6 || strcmp(templ + n - 6, "XXXXXX") != 0) return nullptr;
    static std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (size_t i = n - 6; i < n; ++i)
            templ[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
        if (_mkdir(templ) == 0) return templ;
    }
    return nullptr;
}
