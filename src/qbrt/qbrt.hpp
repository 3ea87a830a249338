// The shared runtime layer of the package's native modules.
#pragma once
#include "ref.hpp"
#include "errors.hpp"
#include "attr.hpp"
#include "convert.hpp"
#include "args.hpp"
#include "globals.hpp"
#include "names.hpp"
#include "typetag.hpp"
#include "function.hpp"
#include "object.hpp"
#include "module.hpp"
#include "pickle.hpp"
