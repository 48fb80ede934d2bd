// The small arithmetic language of computed columns: numbers, + - * / %, brackets and
// "{field}" variables read from the line. The back end evaluates the same language; both
// run the shared cases in catalog/expression-cases.json, so keep the two in step.
import Decimal from 'decimal.js'

const PRECEDENCE = { '+': 1, '-': 1, '*': 2, '/': 2, '%': 2 }

export class ExpressionError extends Error {}

function tokenize(text) {
  const tokens = []
  const source = String(text ?? '')
  let i = 0
  while (i < source.length) {
    const ch = source[i]
    if (ch === '{') {
      const end = source.indexOf('}', i + 1)
      if (end < 0) break
      tokens.push({ type: 'var', name: source.slice(i + 1, end) })
      i = end + 1
    } else if (ch >= '0' && ch <= '9') {
      const match = /^\d+(\.\d+)?/.exec(source.slice(i))
      tokens.push({ type: 'num', text: match[0] })
      i += match[0].length
    } else if (ch in PRECEDENCE) {
      tokens.push({ type: 'op', op: ch })
      i++
    } else if (ch === '(' || ch === ')') {
      tokens.push({ type: ch })
      i++
    } else {
      i++ // any other character is skipped
    }
  }
  return tokens
}

// Shunting-yard: infix tokens to postfix.
function toPostfix(tokens) {
  const output = []
  const stack = []
  for (const token of tokens) {
    if (token.type === 'num' || token.type === 'var') output.push(token)
    else if (token.type === 'op') {
      while (stack.length) {
        const top = stack[stack.length - 1]
        if (top.type !== 'op' || PRECEDENCE[top.op] < PRECEDENCE[token.op]) break
        output.push(stack.pop())
      }
      stack.push(token)
    } else if (token.type === '(') stack.push(token)
    else {
      while (stack.length && stack[stack.length - 1].type !== '(') output.push(stack.pop())
      if (!stack.length) throw new ExpressionError('unbalanced )')
      stack.pop()
    }
  }
  while (stack.length) {
    const top = stack.pop()
    if (top.type === '(') throw new ExpressionError('unbalanced (')
    output.push(top)
  }
  return output
}

function operand(value) {
  if (value === '' || value === null || value === undefined) return new Decimal(0)
  if (value === true) return new Decimal(1)
  if (value === false) return new Decimal(0)
  if (typeof value === 'number' || (typeof value === 'string' && value.trim() !== '')) {
    const number = Number(value)
    if (Number.isFinite(number)) return new Decimal(typeof value === 'string' ? value.trim() : value)
  }
  throw new ExpressionError('not a number')
}

function apply(op, left, right) {
  switch (op) {
    case '+':
      return left.plus(right)
    case '-':
      return left.minus(right)
    case '*':
      return left.times(right)
    default:
      // Dividing by zero is an error of the column, never a silent x.
      if (right.isZero()) throw new ExpressionError('division by zero')
      return op === '/' ? left.div(right) : left.mod(right)
  }
}

/** Value of the expression on `row` as a Decimal; throws ExpressionError on any fault. */
export function evaluate(expression, row = {}) {
  const stack = []
  for (const token of toPostfix(tokenize(expression))) {
    if (token.type === 'num') stack.push(new Decimal(token.text))
    else if (token.type === 'var') stack.push(operand(row?.[token.name]))
    else {
      if (stack.length < 2) throw new ExpressionError(`operator ${token.op} lacks an operand`)
      const right = stack.pop()
      stack.push(apply(token.op, stack.pop(), right))
    }
  }
  if (stack.length !== 1) throw new ExpressionError('not one value')
  return stack[0]
}

/** The names of the fields an expression reads. */
export function expressionFields(expression) {
  return tokenize(expression)
    .filter((token) => token.type === 'var')
    .map((token) => token.name)
}
