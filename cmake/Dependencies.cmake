# Cross-built bzip2 and libcrypto from the dependency cache (scripts/common.sh).
set(BZIP2_PREFIX "" CACHE PATH "i686 bzip2 install folder")
set(OPENSSL_PREFIX "" CACHE PATH "i686 OpenSSL (libcrypto) install folder")

foreach(dep BZIP2_PREFIX OPENSSL_PREFIX)
    if(NOT EXISTS "${${dep}}")
        message(FATAL_ERROR "${dep} is not set to a built dependency; configure through scripts/test or scripts/run")
    endif()
endforeach()

add_library(qvr::bz2 STATIC IMPORTED GLOBAL)
set_target_properties(qvr::bz2 PROPERTIES
    IMPORTED_LOCATION ${BZIP2_PREFIX}/lib/libbz2.a
    INTERFACE_INCLUDE_DIRECTORIES ${BZIP2_PREFIX}/include)

add_library(qvr::crypto STATIC IMPORTED GLOBAL)
set_target_properties(qvr::crypto PROPERTIES
    IMPORTED_LOCATION ${OPENSSL_PREFIX}/lib/libcrypto.a
    INTERFACE_INCLUDE_DIRECTORIES ${OPENSSL_PREFIX}/include
    INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;bcrypt")
