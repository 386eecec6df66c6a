// Anchor of the resource library: the compiled-in icons are linked into every
// program that links this library.
namespace vtdl_resources_anchor {
int anchor = 0;
}
