#version 440
// One direction of a separable Gaussian blur: the centre texel and `taps`
// texels on each side, `stride` apart, weighted by a Gaussian whose deviation
// is a third of the taps (so the taps reach three deviations).

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    // Where the source's picture lies in this item (x, y, width, height, as
    // parts of the item): the item may reach beyond it to hold the blur.
    vec4 frame;
    // From one tap to the next, in the source's texture coordinates.
    vec2 stride;
    float taps;
    // 1: beyond its edges the source repeats its edge pixels; 0: it is clear.
    float clampEdges;
};

layout(binding = 1) uniform sampler2D source;

vec4 pixel(vec2 at) {
    if (clampEdges < 0.5 && (at.x < 0.0 || at.y < 0.0 || at.x > 1.0 || at.y > 1.0))
        return vec4(0.0);
    return texture(source, clamp(at, 0.0, 1.0));
}

void main() {
    vec2 at = (qt_TexCoord0 - frame.xy) / frame.zw;
    vec4 sum = pixel(at);
    float total = 1.0;
    float spread = max(taps / 3.0, 0.0001);
    // A constant bound: older GLSL wants one; the loop ends at `taps`.
    for (int i = 1; i <= 64; ++i) {
        float k = float(i);
        if (k > taps)
            break;
        float weight = exp(-0.5 * k * k / (spread * spread));
        sum += weight * (pixel(at + k * stride) + pixel(at - k * stride));
        total += 2.0 * weight;
    }
    fragColor = sum / total * qt_Opacity;
}
