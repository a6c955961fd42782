#version 440
// A picture over its blurred shadow: the shadow is the blurred picture's
// coverage in one colour, moved by `shift`.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    // Where the picture lies in this item (x, y, width, height, as parts of it).
    vec4 frame;
    // The shadow's offset, as parts of this item.
    vec2 shift;
    // Premultiplied, as Qt hands colours to shaders.
    vec4 color;
};

layout(binding = 1) uniform sampler2D source;
// The blurred picture, covering this whole item.
layout(binding = 2) uniform sampler2D blurred;

void main() {
    vec2 at = (qt_TexCoord0 - frame.xy) / frame.zw;
    vec4 front = vec4(0.0);
    if (at.x >= 0.0 && at.y >= 0.0 && at.x <= 1.0 && at.y <= 1.0)
        front = texture(source, at);
    float cover = texture(blurred, qt_TexCoord0 - shift).a;
    fragColor = (front + color * cover * (1.0 - front.a)) * qt_Opacity;
}
