# The warnings every project target is built with. Linked PRIVATE, so that
# the flags stay with our own sources. Third-party headers come in through
# imported targets, whose include folders are system folders: their
# warnings are not ours and do not stop a -Werror build.
option(PICTAVEL_WERROR "Treat warnings in the project's own code as errors" OFF)

add_library(pictavel_warnings INTERFACE)
target_compile_options(pictavel_warnings INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor)
if(PICTAVEL_WERROR)
  target_compile_options(pictavel_warnings INTERFACE -Werror)
endif()
