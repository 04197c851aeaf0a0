#pragma once

#include <QOpenGLContext>
#include <QOpenGLFunctions>

// The bytes of every buffer object alive in the current OpenGL context, -1 without one: what the
// scene graph's renderers keep in vertex and index buffers (Mesa's llvmpipe holds them in the
// heap). Names are handed out from low numbers up, so the scan ends after a long run of unused
// ones. Diagnostics only: it binds each buffer in turn.
inline qint64 liveGlBufferBytes() {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (!context)
    return -1;
  QOpenGLFunctions* f = context->functions();
  GLint bound = 0;
  f->glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  qint64 sum = 0;
  int unused = 0;
  for (GLuint id = 1; unused < 4096; ++id) {
    if (!f->glIsBuffer(id)) {
      ++unused;
      continue;
    }
    unused = 0;
    f->glBindBuffer(GL_ARRAY_BUFFER, id);
    GLint size = 0;
    f->glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    sum += size;
  }
  f->glBindBuffer(GL_ARRAY_BUFFER, GLuint(bound));
  return sum;
}
