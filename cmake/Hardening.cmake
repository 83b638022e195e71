# The hardening a distribution expects of its programs, on every target of the build:
#   - position-independent executables (PIE), so that the loader can place them at random;
#   - stack protector canaries in every function with an array or an address-taken local;
#   - stack clash protection, where the compiler has it (a large stack frame is touched page
#     by page, so that it cannot jump over the guard page);
#   - a read-only relocation table, every symbol bound at start (RELRO with BIND_NOW);
#   - _FORTIFY_SOURCE=2: the checked variants of memcpy, snprintf and the like where the
#     compiler knows a buffer's size. It needs optimisation to know it, so it is defined in
#     the optimised build types only (Release, RelWithDebInfo, MinSizeRel), and not in a
#     sanitizer build, whose own checks replace those of the C library.
# (Not x86's control-flow protection, -fcf-protection: an executable is marked for it only when
# every object in it is, and Debian 12's C start files, crt1.o and crti.o, are not.)
# The fuzz build (clang, libFuzzer) takes none of it: its sanitizers check more, and the
# canaries would only slow each input.
if(STILLCUTTER_FUZZ)
  return()
endif()

include(CheckPIESupported)
check_pie_supported(OUTPUT_VARIABLE _pie_output LANGUAGES CXX)
if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
  message(FATAL_ERROR "The linker cannot make position-independent executables:\n${_pie_output}")
endif()
# -fPIE for every object, the static libraries' too, rather than CMake's POSITION_INDEPENDENT_CODE,
# which builds a library's objects with -fPIC: code that may be in a shared library calls even
# its own non-static functions through the PLT, which cost 2.5-5% of the CPU of a 1080p MPEG-4
# conversion (bench/convert, against the same tree with -fPIE). Every library of ours is static
# and linked into an executable, so -fPIE is all they need.
add_compile_options(-fPIE)
add_link_options(-pie)

add_compile_options(-fstack-protector-strong)
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fstack-clash-protection STILLCUTTER_HAS_STACK_CLASH_PROTECTION)
if(STILLCUTTER_HAS_STACK_CLASH_PROTECTION)
  add_compile_options(-fstack-clash-protection)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)

if(NOT STILLCUTTER_SANITIZE)
  # Undefined first: a compiler that defines its own level would warn of the redefinition.
  # Both as options, so that they keep this order on the command line.
  add_compile_options(
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
