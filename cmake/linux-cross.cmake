# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Cross-building for another Linux architecture with Debian's multiarch packages: the
# compilers of crossbuild-essential-<arch>, the libraries installed as <package>:<arch>.
# cmake/<arch>.cmake names the target and includes this.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ZORV_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ZORV_CROSS_TRIPLET}-g++)
# Multiarch keeps every architecture's libraries under /usr/lib/<triplet>.
set(CMAKE_LIBRARY_ARCHITECTURE ${ZORV_CROSS_TRIPLET})
# The built tests run under the user-mode emulator, called by name, so they need no
# binfmt_misc registration (and work the same with one).
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZORV_CROSS_EMULATOR})
# What the emulator cannot show: qemu 7.2 does not pass TIOCGEXCL on to the kernel, so a port
# that another program holds by the exclusive flag alone looks free under it. Those cases
# are left to the build machine's own run; everything else of the serial device is run here.
# The fake RealtimeKit is built for the target too, so it cannot be started from the tests there.
set(ZORV_EMULATOR_TEST_FILTER "-SerialPort.ExclusiveAccess:SerialPort.PortsHeldByOtherProgramsAreRefusedAndLeftAsTheyAre:RealtimeWithoutRight.*")
