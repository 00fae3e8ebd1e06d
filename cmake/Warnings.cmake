# Our own code builds without warnings. Never add -ffast-math: it changes the
# floating-point modes of the host process that loads the plug-in.
function(trelmon_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror=return-type)
endfunction()
