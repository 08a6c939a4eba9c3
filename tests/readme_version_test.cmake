# The README states the version that project() sets, the one source for
# the version resource too. Run with -DREADME=path -DVERSION=x.y.z.
file(READ "${README}" text)
string(FIND "${text}" "Version ${VERSION}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "README.md does not say \"Version ${VERSION}\" (from project())")
endif()
