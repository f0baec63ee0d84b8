// Placeholder so the library is not empty; removed when the first source lands.
namespace wendrick_placeholder { int unused = 0; }
