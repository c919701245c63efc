#pragma once
// A part of the window's model: made with the model it serves (ModelState), which owns it,
// and never copied. Written at the top of the part's class, after `public:`.
#define K58_MODEL_PART(Class)          \
    explicit Class(ModelState& model); \
    ~Class();                          \
    Class(const Class&) = delete;      \
    Class& operator=(const Class&) = delete;
