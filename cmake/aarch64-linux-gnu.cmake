# Cross-builds for 64-bit ARM Linux with the distribution's cross compiler and its multiarch
# (:arm64) libraries; every test program runs through user-mode emulation. scripts/test.sh arm64
# uses it; scripts/setup.sh arm64 installs what it needs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Headers and libraries come from the multiarch folders (/usr/include, /usr/lib/aarch64-linux-gnu);
# programs the build runs (pkg-config, the emulator) are the build machine's own.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")

# The emulator runs the programs the build made on the multiarch root: the arm64 loader and
# libraries the :arm64 packages installed (/lib/ld-linux-aarch64.so.1, /usr/lib/aarch64-linux-gnu).
# Not the cross compiler's own copy of the C library under /usr/aarch64-linux-gnu: that one lags
# behind the distribution's, and under the emulator its first new thread never starts.
find_program(QUILL_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${QUILL_QEMU_AARCH64};-L;/")

# GCC notes where a parameter's passing changed from its own releases before 10.1; every object
# of this build comes from the one compiler, so the note says nothing here.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
