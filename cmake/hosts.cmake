# The operator's endpoints are build settings: an operator builds with its own
# hosts, a default build talks to the demo operator site on loopback.
set(TK_PORTAL_HOST "127.0.0.1:18080" CACHE STRING "Host of the portal page (host or host:port)")
set(TK_HOME_HOST "127.0.0.1:18081" CACHE STRING "Host of the official site (host or host:port)")
set(TK_PAY_HOST "127.0.0.1:18082" CACHE STRING "Host of the payment page (host or host:port)")
set(TK_FORUM_HOST "127.0.0.1:18083" CACHE STRING "Host of the forum (host or host:port)")
set(TK_SERVICE_HOST "127.0.0.1:18084" CACHE STRING "Host of the customer-service page (host or host:port)")

# A host ends up inside URLs handed to the browser and the shell, so nothing
# but a host name or address and an optional port may get in.
function(tk_check_host name)
  set(value "${${name}}")
  set(label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
  if(NOT value MATCHES "^${label}(\\.${label})*(:([0-9][0-9]?[0-9]?[0-9]?[0-9]?))?$")
    message(FATAL_ERROR
      "${name}='${value}' is not a host: give a host name or address, "
      "optionally followed by :port (for example games.example.net or 10.0.0.5:8080).")
  endif()
  if(CMAKE_MATCH_5)
    if(CMAKE_MATCH_5 LESS 1 OR CMAKE_MATCH_5 GREATER 65535)
      message(FATAL_ERROR "${name}='${value}': the port must lie between 1 and 65535.")
    endif()
  endif()
endfunction()

foreach(host TK_PORTAL_HOST TK_HOME_HOST TK_PAY_HOST TK_FORUM_HOST TK_SERVICE_HOST)
  tk_check_host(${host})
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/operator_hosts.h.in
               ${CMAKE_BINARY_DIR}/generated/operator_hosts.h @ONLY)
