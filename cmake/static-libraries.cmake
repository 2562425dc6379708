# Loaded after the platform files, which would put .so first again: a
# static build finds only static archives.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
