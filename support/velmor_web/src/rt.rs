//! The runtime: `#[main]` / `#[test]` and a minimal single-threaded
//! executor.

use std::future::Future;
use std::sync::Arc;
use std::task::{Context, Poll, Wake, Waker};
use std::thread::{self, Thread};

pub use velmor_web_rt::{main, test};

/// Runs futures to completion on the calling thread.
#[derive(Debug, Default)]
pub struct System {
    _private: (),
}

struct ThreadWaker(Thread);

impl Wake for ThreadWaker {
    fn wake(self: Arc<Self>) {
        self.0.unpark();
    }
    fn wake_by_ref(self: &Arc<Self>) {
        self.0.unpark();
    }
}

impl System {
    pub fn new() -> System {
        System { _private: () }
    }

    /// Polls `future` until it is ready, parking the thread in between; a
    /// wake-up unparks it.
    pub fn block_on<F: Future>(&self, future: F) -> F::Output {
        block_on(future)
    }
}

pub(crate) fn block_on<F: Future>(future: F) -> F::Output {
    let mut future = Box::pin(future);
    let waker = Waker::from(Arc::new(ThreadWaker(thread::current())));
    let mut cx = Context::from_waker(&waker);
    loop {
        match future.as_mut().poll(&mut cx) {
            Poll::Ready(value) => return value,
            Poll::Pending => thread::park(),
        }
    }
}

#[cfg(test)]
mod tests {
    use super::System;
    use std::future::Future;
    use std::pin::Pin;
    use std::sync::atomic::{AtomicBool, Ordering};
    use std::sync::Arc;
    use std::task::{Context, Poll};

    /// Pending until another thread sets the flag and wakes the task.
    struct WokenLater {
        flag: Arc<AtomicBool>,
        started: bool,
    }

    impl Future for WokenLater {
        type Output = u32;
        fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<u32> {
            if self.flag.load(Ordering::SeqCst) {
                return Poll::Ready(7);
            }
            if !self.started {
                self.started = true;
                let (flag, waker) = (self.flag.clone(), cx.waker().clone());
                std::thread::spawn(move || {
                    std::thread::sleep(std::time::Duration::from_millis(20));
                    flag.store(true, Ordering::SeqCst);
                    waker.wake();
                });
            }
            Poll::Pending
        }
    }

    #[test]
    fn block_on_waits_for_a_wake_from_another_thread() {
        let future = WokenLater { flag: Arc::new(AtomicBool::new(false)), started: false };
        assert_eq!(System::new().block_on(future), 7);
    }

    #[test]
    fn block_on_nests() {
        let system = System::new();
        let value = system.block_on(async { System::new().block_on(async { 1 }) + 1 });
        assert_eq!(value, 2);
    }
}
